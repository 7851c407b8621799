#pragma once

#include "FerrickCore/EnumTraits.h"

#include <array>
#include <cstdint>

/// The appearance vocabulary: theme, mode, variant, style and the colour roles
/// of a palette. Colours everywhere in this module are 24-bit sRGB values
/// 0xRRGGBB in the low bits of a std::uint32_t; the top byte is ignored.
namespace ferrick::design {

/// The colour family.
enum class ThemeKey { Ondrel, Seal, Nordic, Cypress, Glacier };
/// What the user chose: follow the system, always light, always dark.
enum class ThemeMode { Auto, Light, Dark };
/// What a mode resolves to.
enum class ThemeVariant { Light, Dark };
/// The material a palette's surfaces are meant to have.
enum class ThemeMaterial { Glass, Paper };
/// The window appearance a palette asks for (aqua = light, darkAqua = dark).
enum class ThemeAppearance { Aqua, DarkAqua };
/// Whether the usage-limits call-to-action may use the accent text colour.
enum class ThemeLimitsCTA { AccentText, Text };
/// The visual language laid over the theme colours.
enum class StyleKey { Ondrel, Manual, Painted, Sarang, Hardware };

/// The thirty colour roles of a palette, in table order.
enum class ThemeToken {
    Container, Plate, Raised, Surface, Hairline, Control,
    Text, Text2, Text3,
    Mark, AccentText, Fill, On, Soft, Focus, KnobOn,
    Danger, Warning, Success, Info,
    Shell, ShellRing, StripFill,
    NoteRed, NoteOrange, NoteYellow, NoteGreen, NoteTeal, NoteBlue, NotePurple,
};

/// The light or dark colour scheme a view tree draws in.
enum class ColorScheme { Light, Dark };

} // namespace ferrick::design

namespace ferrick::core {

template<>
struct EnumTraits<design::ThemeKey> {
    using E = design::ThemeKey;
    static constexpr std::array cases = {
        EnumCase<E>{E::Ondrel, u"ondrel", u"Ondrel"}, EnumCase<E>{E::Seal, u"seal", u"Seal"},
        EnumCase<E>{E::Nordic, u"nordic", u"Nordic"}, EnumCase<E>{E::Cypress, u"cypress", u"Cypress"},
        EnumCase<E>{E::Glacier, u"glacier", u"Glacier"},
    };
};

template<>
struct EnumTraits<design::ThemeMode> {
    using E = design::ThemeMode;
    static constexpr std::array cases = {
        EnumCase<E>{E::Auto, u"auto"}, EnumCase<E>{E::Light, u"light"}, EnumCase<E>{E::Dark, u"dark"},
    };
};

template<>
struct EnumTraits<design::ThemeVariant> {
    using E = design::ThemeVariant;
    static constexpr std::array cases = {EnumCase<E>{E::Light, u"light"}, EnumCase<E>{E::Dark, u"dark"}};
};

template<>
struct EnumTraits<design::ThemeMaterial> {
    using E = design::ThemeMaterial;
    static constexpr std::array cases = {EnumCase<E>{E::Glass, u"glass"}, EnumCase<E>{E::Paper, u"paper"}};
};

template<>
struct EnumTraits<design::ThemeAppearance> {
    using E = design::ThemeAppearance;
    static constexpr std::array cases = {EnumCase<E>{E::Aqua, u"aqua"}, EnumCase<E>{E::DarkAqua, u"darkAqua"}};
};

template<>
struct EnumTraits<design::ThemeLimitsCTA> {
    using E = design::ThemeLimitsCTA;
    static constexpr std::array cases = {EnumCase<E>{E::AccentText, u"accentText"}, EnumCase<E>{E::Text, u"text"}};
};

template<>
struct EnumTraits<design::StyleKey> {
    using E = design::StyleKey;
    static constexpr std::array cases = {
        EnumCase<E>{E::Ondrel, u"ondrel", u"Ondrel"}, EnumCase<E>{E::Manual, u"manual", u"Manual"},
        EnumCase<E>{E::Painted, u"painted", u"Painted"}, EnumCase<E>{E::Sarang, u"sarang", u"Sarang"},
        EnumCase<E>{E::Hardware, u"hardware", u"Hardware"},
    };
};

template<>
struct EnumTraits<design::ThemeToken> {
    using E = design::ThemeToken;
    static constexpr std::array cases = {
        EnumCase<E>{E::Container, u"container"}, EnumCase<E>{E::Plate, u"plate"},
        EnumCase<E>{E::Raised, u"raised"}, EnumCase<E>{E::Surface, u"surface"},
        EnumCase<E>{E::Hairline, u"hairline"}, EnumCase<E>{E::Control, u"control"},
        EnumCase<E>{E::Text, u"text"}, EnumCase<E>{E::Text2, u"text2"}, EnumCase<E>{E::Text3, u"text3"},
        EnumCase<E>{E::Mark, u"mark"}, EnumCase<E>{E::AccentText, u"accentText"},
        EnumCase<E>{E::Fill, u"fill"}, EnumCase<E>{E::On, u"on"}, EnumCase<E>{E::Soft, u"soft"},
        EnumCase<E>{E::Focus, u"focus"}, EnumCase<E>{E::KnobOn, u"knobOn"},
        EnumCase<E>{E::Danger, u"danger"}, EnumCase<E>{E::Warning, u"warning"},
        EnumCase<E>{E::Success, u"success"}, EnumCase<E>{E::Info, u"info"},
        EnumCase<E>{E::Shell, u"shell"}, EnumCase<E>{E::ShellRing, u"shellRing"},
        EnumCase<E>{E::StripFill, u"stripFill"},
        EnumCase<E>{E::NoteRed, u"noteRed"}, EnumCase<E>{E::NoteOrange, u"noteOrange"},
        EnumCase<E>{E::NoteYellow, u"noteYellow"}, EnumCase<E>{E::NoteGreen, u"noteGreen"},
        EnumCase<E>{E::NoteTeal, u"noteTeal"}, EnumCase<E>{E::NoteBlue, u"noteBlue"},
        EnumCase<E>{E::NotePurple, u"notePurple"},
    };
};

} // namespace ferrick::core
