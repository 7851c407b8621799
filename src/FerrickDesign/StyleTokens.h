#pragma once

#include "FerrickDesign/ThemeModel.h"

#include <QString>

#include <array>

namespace ferrick::design {

/// The typographic role of a piece of text.
enum class DSFontRole { Display, Title, Body, Label, Button, Caption, Mono, Content };
/// The typeface families a style can ask for.
enum class DSFontFamily { System, SystemMono, Archivo, PlexMono, Stencil, Syncopate };

/// The family name the shipped face is known by; empty for the two system families.
QString familyName(DSFontFamily family);

enum class StyleCorner { Round, Chamfer };
enum class ButtonAnatomy { Flat, Inverse, Plinth };
enum class SwitchShape { Capsule, Box };
enum class HeaderAnatomy { Plain, Chip };
enum class SelectionPaint { Accent, Ink };

/// The orb's outline: a rounded square with a radius, a circle or a square.
struct StyleOrbShape {
    enum class Kind { Rounded, Circle, Square };
    Kind kind = Kind::Circle;
    double radius = 0; ///< only for Rounded
    static constexpr StyleOrbShape rounded(double r) { return {Kind::Rounded, r}; }
    static constexpr StyleOrbShape circle() { return {Kind::Circle, 0}; }
    static constexpr StyleOrbShape square() { return {Kind::Square, 0}; }
    bool operator==(const StyleOrbShape &o) const { return kind == o.kind && (kind != Kind::Rounded || radius == o.radius); }
};

/// How a style draws one text role.
struct StyleFontSpec {
    DSFontFamily family = DSFontFamily::System;
    int weight = 400; ///< 100…900
    bool uppercase = false;
    double tracking = 0;
    double sizeScale = 1;
    bool operator==(const StyleFontSpec &) const = default;
};

struct StyleAnatomy {
    ButtonAnatomy button = ButtonAnatomy::Flat;
    SwitchShape switchShape = SwitchShape::Capsule;
    HeaderAnatomy header = HeaderAnatomy::Plain;
    SelectionPaint selection = SelectionPaint::Accent;
    bool operator==(const StyleAnatomy &) const = default;
};

/// A style's radii, borders, corner kind, type per role, shadow rule and anatomy.
struct StyleTokens {
    struct Radii {
        double sm = 0, md = 0, lg = 0, panel = 0, hem = 0, check = 0;
        StyleOrbShape orb;
        bool operator==(const Radii &) const = default;
    };
    struct Borders {
        double hair = 0, control = 0, input = 0, inputBottom = 0;
        bool operator==(const Borders &) const = default;
    };

    StyleKey key = StyleKey::Ondrel;
    Radii radii;
    Borders borders;
    StyleCorner corner = StyleCorner::Round;
    /// One entry per DSFontRole, indexed by the role.
    std::array<StyleFontSpec, 8> type{};
    bool framesInsteadOfShadows = false;
    bool opaqueContainer = false;
    StyleAnatomy anatomy;

    /// The role's entry (every table holds all eight roles).
    const StyleFontSpec &font(DSFontRole role) const { return type[std::size_t(role)]; }
    /// Maps a radius on the first style's scale (6, 8, 12, 18) into this style,
    /// piecewise linear between the breakpoints; 0 for r ≤ 0 or NaN.
    double scaledRadius(double r) const;

    bool operator==(const StyleTokens &) const = default;
};

} // namespace ferrick::design

namespace ferrick::core {

template<>
struct EnumTraits<design::DSFontRole> {
    using E = design::DSFontRole;
    static constexpr std::array cases = {
        EnumCase<E>{E::Display, u"display"}, EnumCase<E>{E::Title, u"title"}, EnumCase<E>{E::Body, u"body"},
        EnumCase<E>{E::Label, u"label"}, EnumCase<E>{E::Button, u"button"}, EnumCase<E>{E::Caption, u"caption"},
        EnumCase<E>{E::Mono, u"mono"}, EnumCase<E>{E::Content, u"content"},
    };
};

template<>
struct EnumTraits<design::DSFontFamily> {
    using E = design::DSFontFamily;
    static constexpr std::array cases = {
        EnumCase<E>{E::System, u"system"}, EnumCase<E>{E::SystemMono, u"systemMono"},
        EnumCase<E>{E::Archivo, u"archivo", u"Archivo"}, EnumCase<E>{E::PlexMono, u"plexMono", u"IBM Plex Mono"},
        EnumCase<E>{E::Stencil, u"stencil", u"Big Shoulders Stencil Display"},
        EnumCase<E>{E::Syncopate, u"syncopate", u"Syncopate"},
    };
};

} // namespace ferrick::core
