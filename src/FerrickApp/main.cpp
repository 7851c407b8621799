// Ondrel's entry: keeps one Ondrel per data folder (a second start asks the
// running one to show its hub and ends), runs the launch guard (run records,
// crash watchdog, safe-mode decision), starts the Qt application with the
// application delegate (or the safe-mode one) and ends it cleanly on SIGTERM,
// SIGINT and SIGHUP (the handler only writes to a pipe; the quit happens on the
// main thread). A second such signal while the main thread has not got round to
// quitting ends the process at once, still recorded as an orderly quit.
#include "FerrickApp/AppDelegate.h"
#include "FerrickApp/shell/LaunchGuard.h"
#include "FerrickApp/shell/LiveAppServices.h"
#include "FerrickApp/shell/MainThreadWatch.h"
#include "FerrickApp/shell/OpenedWindow.h"
#include "FerrickApp/shell/OrderlyQuit.h"
#include "FerrickApp/permissions/PermissionProbeRun.h"
#include "FerrickApp/shell/QuitHooks.h"
#include "FerrickApp/shell/QuitSignals.h"
#include "FerrickApp/updates/LiveUpdateServices.h"
#include "FerrickApp/shell/SafeModeDelegate.h"
#include "FerrickApp/shell/WatchedApplication.h"
#include "FerrickApp/updates/UpdateFeature.h"
#include "FerrickApp/updates/UpdateFrameworkDriver.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickCore/AppDataDirectory.h"
#include "FerrickCore/TestChannelPolicy.h"
#include "FerrickUpdate/GentleUpdateReminder.h"
#include "Platform/JsonDefaultsStore.h"
#include "Platform/ApplicationBundle.h"
#include "Platform/Logger.h"
#include "Platform/QtMainQueue.h"
#include "Platform/SnapshotWriter.h"
#include "Platform/SessionInstance.h"
#include "Platform/xdg/XdgUrlOpener.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

#include <csignal>

namespace {

/// Safe mode's own updater: the production engine and windows without the
/// relaunch hold (nothing runs that a relaunch could interrupt).
struct SafeModeUpdates {
    ferrick::platform::JsonDefaultsStore defaults{ferrick::platform::JsonDefaultsStore::defaultPath()};
    ferrick::platform::QtMainQueue mainQueue;
    ferrick::design::AccentStore accent{defaults, true};
    ferrick::update::GentleUpdateReminder reminder;
    ferrick::app::LiveUpdateServices services;
    std::unique_ptr<ferrick::app::UpdateFeature> feature;

    SafeModeUpdates()
    {
        feature = ferrick::app::UpdateFeature::install(ferrick::app::UpdateFeature::Inputs{
            ferrick::platform::ApplicationBundle::main(), defaults, mainQueue,
            [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }, accent, reminder,
            services.services(), false, false, {}, [] { ferrick::app::OrderlyQuit::now(); }});
    }
};

const ferrick::platform::Logger &instanceLog()
{
    static const ferrick::platform::Logger logger(QStringLiteral("app.ferrick"), QStringLiteral("app.instance"));
    return logger;
}

/// This start's claim on the data folder: the one Ondrel working on its
/// databases, or another start while one runs. None when the folder cannot
/// be made (nothing would open its databases either).
std::unique_ptr<ferrick::platform::SessionInstance> claimDataFolder()
{
    try {
        const ferrick::platform::JsonDefaultsStore defaults(
            ferrick::platform::JsonDefaultsStore::defaultPath(),
            ferrick::platform::JsonDefaultsStore::ExternalChanges::Ignore);
        auto instance = ferrick::platform::SessionInstance::claim(ferrick::core::AppDataDirectory::base(defaults));
        if (!instance->problem().isEmpty())
            instanceLog().error(QStringLiteral("a second Ondrel would not be noticed: %1").arg(instance->problem()));
        return instance;
    } catch (const std::exception &failure) {
        instanceLog().error(QStringLiteral("a second Ondrel would not be noticed: %1").arg(QString::fromUtf8(failure.what())));
        return nullptr;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // A closed pipe to a child or helper is reported as EPIPE, never a signal.
    std::signal(SIGPIPE, SIG_IGN);

    // The permission probes answer and end here, before the launch guard:
    // a probe never records a run or starts the watchdog.
    if (const std::optional<int> probeStatus = ferrick::app::PermissionProbeRun::run(argc, argv))
        return *probeStatus;

    // However Ondrel is started (its applications entry, a login item, a
    // terminal), a second start in the session brings the running one's hub
    // forward and ends before it records a run or opens a database. Never
    // waits on the running one, even a hung one.
    const std::unique_ptr<ferrick::platform::SessionInstance> instance = claimDataFolder();
    if (instance && instance->role() == ferrick::platform::SessionInstance::Role::Other) {
        if (!instance->askToComeForward())
            instanceLog().notice(QStringLiteral("Ondrel already runs and did not take the request to show its hub"));
        return 0;
    }

    // Before any thread starts: the watchdog is spawned from here.
    const ferrick::app::LaunchGuardOutcome launch = ferrick::app::runLaunchGuard(argc, argv);

    ferrick::app::WatchedApplication app(argc, argv);
    // A test build asked for it watches its main thread from here on; the
    // launch is marked once every launch step has run.
    std::unique_ptr<ferrick::app::MainThreadWatch> watch =
        ferrick::app::MainThreadWatch::startIfAsked(ferrick::platform::ApplicationBundle::main());
    // A test build names every window that opens behind the one it was opened from.
    if (ferrick::core::TestChannelPolicy::allowedInThisBuild(ferrick::platform::ApplicationBundle::main()))
        ferrick::app::OpenedWindow::reportWindowsOpenedBehind();
    QApplication::setApplicationName(QStringLiteral("Ondrel"));
    QApplication::setOrganizationDomain(QStringLiteral("ferrick.app"));
    QApplication::setQuitOnLastWindowClosed(false);
    ferrick::app::QuitSignals::install(app);

    ferrick::platform::XdgUrlOpener urlOpener;
    std::unique_ptr<SafeModeUpdates> safeModeUpdates;
    std::unique_ptr<ferrick::app::SafeModeDelegate> safeMode;
    std::unique_ptr<ferrick::app::LiveAppServices> services;
    std::unique_ptr<ferrick::app::AppDelegate> delegate;
    if (launch.mode == ferrick::core::LaunchMode::Safe) {
        ferrick::app::SafeModeDelegate::Dependencies dependencies;
        dependencies.urlOpener = &urlOpener;
        safeModeUpdates = std::make_unique<SafeModeUpdates>();
        dependencies.updater = safeModeUpdates->feature->driver;
        safeMode = std::make_unique<ferrick::app::SafeModeDelegate>(launch.lastExit, std::move(dependencies));
        safeMode->start();
        if (watch)
            watch->markLaunched();
    } else {
        services = std::make_unique<ferrick::app::LiveAppServices>(QApplication::arguments());
        delegate = std::make_unique<ferrick::app::AppDelegate>(services->services());
        // Launching finishes once the event loop runs, as the features expect;
        // from then on a second start shows the hub (requests made meanwhile wait).
        QTimer::singleShot(0, &app, [&delegate, &instance, &app, &watch] {
            delegate->applicationDidFinishLaunching();
            if (watch)
                watch->markLaunched();
            if (instance)
                instance->onComeForward(&app, [&delegate] {
                    if (delegate)
                        delegate->presentHubPanel();
                });
        });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&delegate] {
            // Whatever waits on the display from here on (a stopped X server
            // never answers Qt's own connection) cannot hold the quit for ever.
            ferrick::app::OrderlyQuit::endWithin(ferrick::app::OrderlyQuit::boundSeconds);
            delegate->applicationWillTerminate();
        });
    }
    // Orderly quits are recorded by an exit handler: return from main, never _exit.
    const int status = QApplication::exec();
    // The event loop ended: whatever ended it, the teardown ran and this is a quit.
    ferrick::app::QuitHooks::markOrderly();
    watch.reset();
    if (safeModeUpdates)
        safeModeUpdates->feature->applicationWillTerminate();
    safeMode.reset();
    delegate.reset();
    services.reset();
    // Snapshots still queued are written now, unless the disk holds them longer.
    ferrick::platform::SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(2));
    return status;
}
