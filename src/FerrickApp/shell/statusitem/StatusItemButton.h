#pragma once

#include <QIcon>
#include <QString>

#include <optional>

namespace ferrick::app {

/// What the status item shows. A tray icon has no title beside its image, so
/// the title and the tool tip both end up in the tray's tool tip.
struct StatusItemButton {
    QIcon image;
    /// The text a menu bar would show beside the image (may be empty).
    QString title;
    /// The hover text (none when absent).
    std::optional<QString> toolTip;
    /// What the item is called when read out: "Ondrel", "Ondrel — recording", …
    QString accessibilityDescription;

    /// The tray's tool tip: the description followed by the title on the first
    /// line, the tool tip on the second; empty parts are left out.
    QString trayToolTip() const;
};

} // namespace ferrick::app
