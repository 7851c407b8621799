/*
 * Answers a test command with a JSON snapshot of the visible windows and of the texts in them that
 * are cut or miscased. The command handler first changes the page the panel shows, then queues the
 * measuring for a later turn of the event loop. That turn gathers the windows, the tabs and the
 * sections and writes them through the same control channel the command came in by.
 */
#include "FerrickApp/shell/FacesTestChannel.h"

#include "FerrickDesign/DSTextRoom.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/HubTab.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/SettingsSection.h"
#include "Platform/TestControlChannel.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ferrick::app {

FacesTestChannel::FacesTestChannel(hub::HubPanelModel &panel)
    : m_panel(panel)
{
}

// Defined here because the header only declares TestControlChannel, and destroying a unique_ptr
// needs the complete type.
FacesTestChannel::~FacesTestChannel() = default;

std::unique_ptr<FacesTestChannel> FacesTestChannel::make(hub::HubPanelModel &panel, bool channelsAllowed,
                                                         const platform::DefaultsStore &defaults,
                                                         platform::DistributedNotificationCenter &center)
{
    // The object is made before its control channel because the handler needs its address. Moving
    // the unique_ptr out to the caller does not move the object, so `self` stays valid until the
    // channel is destroyed.
    std::unique_ptr<FacesTestChannel> channel(new FacesTestChannel(panel));
    FacesTestChannel *self = channel.get();
    channel->m_channel = platform::TestControlChannel::make(
        feature, channelsAllowed, defaults, armingKey, center, [self](const platform::NotificationUserInfo &command) {
            if (command.value(QStringLiteral("command")) != QStringLiteral("cuts"))
                return;
            // A tab that does not convert leaves the selected page as it is, and the snapshot is
            // still written.
            if (const auto tab = core::fromRaw<hub::HubTab>(command.value(QStringLiteral("tab")))) {
                self->m_panel.setShowsShortcutsAndSettings(false);
                self->m_panel.selectTab(*tab);
            }
            // Handled after the tab, so a command that names both ends with the settings section
            // opened.
            if (const auto section = core::fromRaw<hub::SettingsSection>(command.value(QStringLiteral("section"))))
                self->m_panel.openSettings(*section);
            // Measured on a later turn, once the page's layout requests have run.
            QTimer::singleShot(0, [alive = QPointer<QObject>(self->m_guard.get()), self,
                                   id = command.value(QStringLiteral("id"))] {
                // The guard is tested before `self` is touched: once the channel is destroyed, the
                // QPointer reads null while `self` still holds the old address.
                if (!alive)
                    return;
                // Delivers the events still posted, layout requests among them, so the sizes are
                // settled before they are measured.
                QCoreApplication::sendPostedEvents();
                self->writeCuts(id);
            });
        });
    // A channel that is not allowed or not armed comes back null, and the half-built object goes
    // with it.
    if (!channel->m_channel)
        return nullptr;
    return channel;
}

void FacesTestChannel::writeCuts(const QString &id)
{
    QJsonArray windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // The list of top-level widgets also holds hidden ones, whose texts nobody sees.
        if (!window->isVisible())
            continue;
        QJsonArray cuts;
        for (const design::DSTextRoom::CutText &cut : design::DSTextRoom::cutTexts(window)) {
            cuts.append(QJsonObject{{QStringLiteral("widget"), cut.widget},
                                    {QStringLiteral("text"), cut.text},
                                    {QStringLiteral("room"), cut.room},
                                    {QStringLiteral("needs"), cut.needs}});
        }
        QJsonArray miscased;
        for (const design::DSTextRoom::MiscasedText &text : design::DSTextRoom::miscasedTexts(window)) {
            miscased.append(QJsonObject{{QStringLiteral("widget"), text.widget},
                                        {QStringLiteral("text"), text.text},
                                        {QStringLiteral("reads"), text.reads}});
        }
        windows.append(QJsonObject{{QStringLiteral("title"), window->windowTitle()},
                                   {QStringLiteral("width"), window->width()},
                                   {QStringLiteral("height"), window->height()},
                                   {QStringLiteral("cuts"), cuts},
                                   {QStringLiteral("miscased"), miscased}});
    }
    QJsonArray tabs;
    // Without an availability store no module counts as switched off.
    const hub::HubModuleSet off =
        m_panel.moduleAvailability() ? m_panel.moduleAvailability()->off() : hub::HubModuleSet{};
    for (const hub::HubTab tab : hub::ModuleVisibility::visibleTabs(off, m_panel.features()))
        tabs.append(hub::HubTabs::title(tab));
    QJsonArray sections;
    for (const hub::SettingsSection section : core::allCases<hub::SettingsSection>())
        sections.append(core::rawValue(section));
    // The id goes back as it came, so a reader can tell which command a snapshot answers.
    m_channel->writeSnapshot(QJsonObject{{QStringLiteral("id"), id},
                                         {QStringLiteral("tab"), hub::HubTabs::title(m_panel.selectedTab())},
                                         {QStringLiteral("section"), m_panel.showsShortcutsAndSettings()
                                                                         ? core::rawValue(m_panel.settingsSection())
                                                                         : QString()},
                                         {QStringLiteral("sections"), sections},
                                         {QStringLiteral("tabs"), tabs},
                                         {QStringLiteral("windows"), windows}});
}

} // namespace ferrick::app
