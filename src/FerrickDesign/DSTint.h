#pragma once

#include "FerrickDesign/DesignEnvironment.h"

#include <QColor>

#include <optional>

namespace ferrick::design {

/// The tint of a badge or icon tile: a theme colour (follows theme and mode),
/// a fixed colour, or neither (an accent colour of the house).
struct DSTint {
    std::optional<ThemeToken> themeTint;
    std::optional<QColor> tint;

    static DSTint theme(ThemeToken token) { return {token, std::nullopt}; }
    static DSTint color(const QColor &color) { return {std::nullopt, color}; }

    /// The theme colour when set, else the fixed colour, else the accent role `fallback`.
    QColor resolved(const DesignEnvironment &environment, DSAccentRole fallback) const;
    bool operator==(const DSTint &) const = default;
};

} // namespace ferrick::design
