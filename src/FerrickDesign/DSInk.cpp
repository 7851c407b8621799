/*
 * An ink is found in two steps: first its source, then a drawable colour. A palette source already
 * carries its hex value, whereas a system source carries only the role, which is looked up in the
 * application palette when the colour is asked for.
 */
#include "FerrickDesign/DSInk.h"

#include "FerrickDesign/DSHex.h"

#include <QGuiApplication>
#include <QPalette>

namespace ferrick::design {

namespace {

// The platform's secondary label colour is its primary label colour at about half strength.
constexpr double secondaryLabelAlpha = 0.5;

// Multiplies the opacity, so a label colour that is already translucent becomes fainter still.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

} // namespace

DSInkSource DSInkColor::source(DSInkRole role, bool isMenuHouse, const ThemePalette &theme)
{
    if (isMenuHouse)
        return DSInkSystem{role};
    switch (role) {
    case DSInkRole::Text: return DSInkToken{theme.text};
    case DSInkRole::Secondary: return DSInkToken{theme.text2};
    case DSInkRole::Separator: return DSInkToken{theme.hairline};
    case DSInkRole::Outline: return DSInkToken{theme.control};
    case DSInkRole::Danger: return DSInkToken{theme.danger};
    }
    return DSInkToken{theme.text};
}

QColor DSInk::systemColor(DSInkRole role, ColorScheme scheme)
{
    // The active group is named outright, so the ink does not change when a window loses
    // activation.
    const QColor label = QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
    switch (role) {
    case DSInkRole::Text: return label;
    case DSInkRole::Secondary: return withAlpha(label, secondaryLabelAlpha);
    case DSInkRole::Separator: return withAlpha(label, 0.12);
    // 0.5 × 0.4 leaves the outline at 0.2 of the label's opacity.
    case DSInkRole::Outline: return withAlpha(label, secondaryLabelAlpha * 0.4);
    // The one role that needs the colour scheme; the others derive from the label.
    case DSInkRole::Danger: return DSHex::color(scheme == ColorScheme::Dark ? 0xFF453A : 0xFF3B30);
    }
    return label;
}

QColor DSInk::color(DSInkRole role, const DesignEnvironment &environment)
{
    const DSInkSource source = DSInkColor::source(role, environment.menuHouse, environment.theme);
    if (const auto *token = std::get_if<DSInkToken>(&source))
        return DSHex::color(token->hex);
    return systemColor(role, environment.colorScheme);
}

} // namespace ferrick::design
