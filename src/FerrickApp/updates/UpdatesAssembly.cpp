/*
 * Connects the updater to the shell: the launch step installs it, the teardown step lets it
 * finish, and menu actions go to its controller. Everything hangs on m_updates, which stays null
 * without update services, and on its controller, which may be missing even then; each use checks
 * what it needs. Reminder changes flow the other way, into the menu and the status item.
 */
#include "FerrickApp/updates/UpdatesAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/updates/UpdateFeature.h"
#include "FerrickCore/TestChannelPolicy.h"
#include "FerrickSettings/SettingsView.h"
#include "FerrickUpdate/GentleUpdateReminder.h"
#include "FerrickUpdate/UpdateActivity.h"
#include "FerrickUpdate/UpdateController.h"

namespace ferrick::app {

UpdatesAssembly::UpdatesAssembly(FeatureContext context)
    : FeatureAssembly(context)
{
}

UpdatesAssembly::~UpdatesAssembly() = default;

std::vector<FeatureStep> UpdatesAssembly::launchSteps()
{
    return {{QStringLiteral("updater"), [this] { install(); }}};
}

std::vector<FeatureStep> UpdatesAssembly::teardownSteps()
{
    return {{QStringLiteral("updater"), [this] { stop(); }}};
}

void UpdatesAssembly::addStatusMenuActions(StatusMenuBuilder::Actions &actions)
{
    actions.checkForUpdates = weakly<UpdatesAssembly>([](UpdatesAssembly &self) { self.checkForUpdatesClicked(); });
    actions.checkAutomatically = weakly<UpdatesAssembly>([](UpdatesAssembly &self, QAction *sender) {
        self.toggleAutomaticUpdateChecks(sender);
    });
}

void UpdatesAssembly::addSettings(settings::SettingsView &view)
{
    // m_updates is set by the launch step, so a view filled before that gets no reminder.
    if (m_updates)
        view.updateReminder = &shell().updateReminder();
}

void UpdatesAssembly::install()
{
    AppServices &services = this->services();
    if (!services.updates)
        return;
    update::GentleUpdateReminder &reminder = shell().updateReminder();
    // Connected before the updater is installed, so a change made during installation already
    // reaches the menu and the status item.
    reminder.onChanged = weakly<UpdatesAssembly>([](UpdatesAssembly &self) { self.reminderChanged(); });
    m_updates = UpdateFeature::install(UpdateFeature::Inputs{
        services.bundle, services.hub.defaults, services.hub.mainQueue, services.now, shell().accentStore(), reminder,
        *services.updates, core::TestChannelPolicy::allowedInThisBuild(services.bundle), true,
        [alive = std::weak_ptr<void>(aliveToken()), this] {
            // The updater may call this after the assembly is gone. `this` is used only while the
            // token lives; afterwards the answer is a default activity.
            return alive.lock() ? shell().activity() : update::UpdateActivity{};
        },
        services.quit});
    StatusMenuBuilder *menu = shell().statusMenu();
    if (!m_updates->controller || !menu)
        return;
    // The tick starts from the controller's setting, as the menu does not know it.
    if (QAction *item = menu->item(StatusMenuBuilder::ID::CheckAutomatically))
        item->setChecked(m_updates->controller->automaticChecksEnabled());
    menu->setShowsUpdates(m_updates->controller->showsUpdateControls());
    menu->rebuild();
}

void UpdatesAssembly::reminderChanged()
{
    if (StatusMenuBuilder *menu = shell().statusMenu())
        menu->setUpdateAvailable(shell().updateReminder().isAvailable());
    // The current recording state is passed in, because the whole status item is redrawn and not
    // just its badge.
    shell().applyStatusItemPresentation(shell().activity().modules.dictationRecording);
}

void UpdatesAssembly::checkForUpdatesClicked()
{
    if (m_updates && m_updates->controller)
        m_updates->controller->checkForUpdates();
}

void UpdatesAssembly::toggleAutomaticUpdateChecks(QAction *sender)
{
    if (!m_updates || !m_updates->controller)
        return;
    update::UpdateController &controller = *m_updates->controller;
    controller.setAutomaticChecksEnabled(!controller.automaticChecksEnabled());
    // Read back from the controller instead of assumed, so the tick shows the setting that really
    // holds after the call.
    if (sender)
        sender->setChecked(controller.automaticChecksEnabled());
}

void UpdatesAssembly::stop()
{
    // Joins the test channel's download and installs an update left for quitting.
    if (m_updates)
        m_updates->applicationWillTerminate();
}

} // namespace ferrick::app
