#pragma once

#include "FerrickApp/shell/statusitem/StatusItemButton.h"
#include "FerrickApp/shell/statusitem/StatusMenuBuilder.h"

#include "FerrickSTT/StatusItemPresentation.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QSystemTrayIcon;

namespace ferrick::app {

/// The status item: one tray icon (a StatusNotifierItem when a watcher is on the
/// session bus, an XEmbed icon otherwise) whose context menu is the status
/// menu. A left click calls onActivated. Created hidden. Main thread only.
class StatusItem final : public QObject
{
    Q_OBJECT

public:
    explicit StatusItem(StatusMenuBuilder::Actions actions, QObject *parent = nullptr);
    ~StatusItem() override;

    /// Whether the desktop shows tray icons at all. Without one the item stays
    /// invisible whatever setVisible says; the hub then offers the same menu.
    static bool isTrayAvailable();

    StatusMenuBuilder &menuBuilder() { return m_builder; }
    const StatusMenuBuilder &menuBuilder() const { return m_builder; }

    bool isVisible() const;
    void setVisible(bool visible);

    /// Restyles the item: the presentation's glyph and texts, then the update
    /// badge (or `fallbackToolTip` as the tool tip without one). The same
    /// inputs as the last time change nothing: the glyph is not drawn again
    /// (the limits figure re-applies them every 30 s while nothing changes).
    void apply(const stt::StatusItemPresentation &presentation, bool updateAvailable,
               std::optional<QString> fallbackToolTip);
    /// What the item shows after the last apply().
    const StatusItemButton &button() const { return m_button; }

    /// Called on a primary click (the delegate opens or closes the hub).
    void setOnActivated(std::function<void()> onActivated) { m_onActivated = std::move(onActivated); }

    QSystemTrayIcon *trayIcon() const { return m_trayIcon.get(); }

private:
    // Declared before the tray icon, which refers to its menu, so it ends last.
    StatusMenuBuilder m_builder;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    StatusItemButton m_button;
    struct Applied {
        stt::StatusItemPresentation presentation;
        bool updateAvailable = false;
        std::optional<QString> fallbackToolTip;
        friend bool operator==(const Applied &, const Applied &) = default;
    };
    std::optional<Applied> m_applied;
    std::function<void()> m_onActivated;
};

} // namespace ferrick::app
