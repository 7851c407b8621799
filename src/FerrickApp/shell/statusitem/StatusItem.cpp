/*
 * Keeps one QSystemTrayIcon in step with the status presentation: apply() styles a
 * StatusItemButton in two passes, then copies its image and tool tip to the icon. The menu comes
 * from the builder, and primary clicks go to the callback the owner sets.
 */
#include "FerrickApp/shell/statusitem/StatusItem.h"

#include "FerrickApp/shell/statusitem/StatusItemButtonStyle.h"
#include "FerrickApp/updates/UpdateReminderPresentation.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace ferrick::app {

StatusItem::StatusItem(StatusMenuBuilder::Actions actions, QObject *parent)
    : QObject(parent)
    , m_builder(std::move(actions))
    , m_trayIcon(std::make_unique<QSystemTrayIcon>())
{
    // m_applied is still empty here, so this call is not skipped and the icon has its image before
    // anyone can show it.
    apply(stt::StatusItemPresentation::make(false, std::nullopt, std::nullopt), false, std::nullopt);
    m_trayIcon->setContextMenu(m_builder.menu());
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the primary click (StatusNotifierItem "Activate", XEmbed left
        // button); the context menu opens on its own.
        if (reason == QSystemTrayIcon::Trigger && m_onActivated)
            m_onActivated();
    });
}

StatusItem::~StatusItem() = default;

bool StatusItem::isTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool StatusItem::isVisible() const
{
    return m_trayIcon->isVisible();
}

void StatusItem::setVisible(bool visible)
{
    m_trayIcon->setVisible(visible);
}

void StatusItem::apply(const stt::StatusItemPresentation &presentation, bool updateAvailable,
                       std::optional<QString> fallbackToolTip)
{
    // The tool tip is copied, not moved, because the reminder pass below still needs it.
    Applied applied{presentation, updateAvailable, fallbackToolTip};
    if (m_applied == applied)
        return;
    m_applied = std::move(applied);
    // Starting from a default button keeps a badge from the last styling from carrying over; the
    // reminder pass runs second, on the styled button.
    StatusItemButton button;
    StatusItemButtonStyle::apply(presentation, button);
    UpdateReminderPresentation::apply(updateAvailable, button, std::move(fallbackToolTip));
    m_button = std::move(button);
    m_trayIcon->setIcon(m_button.image);
    m_trayIcon->setToolTip(m_button.trayToolTip());
}

} // namespace ferrick::app
