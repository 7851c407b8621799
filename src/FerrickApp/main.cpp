// Ondrel's entry: runs the launch guard (run records, crash watchdog, safe-mode
// decision), starts the Qt application with the application delegate (or the
// safe-mode one) and ends it cleanly on SIGTERM, SIGINT and SIGHUP (the handler
// only writes to a pipe; the quit happens on the main thread). A second such
// signal while the main thread has not got round to quitting ends the process
// at once, still recorded as an orderly quit.
#include "FerrickApp/AppDelegate.h"
#include "FerrickApp/LaunchGuard.h"
#include "FerrickApp/LiveAppServices.h"
#include "FerrickApp/QuitHooks.h"
#include "FerrickApp/SafeModeDelegate.h"
#include "Platform/xdg/XdgUrlOpener.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>

#include <memory>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int quitPipe[2] = {-1, -1};
std::atomic<bool> quitRequested{false};

void requestQuit(int signalNumber)
{
    if (quitRequested.exchange(true)) {
        // The first request has not ended the process: the main thread may be
        // stuck. Tell the watchdog it is a quit, then end as the signal says.
        ferrick::app::QuitHooks::tellQuitting();
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
        return;
    }
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(quitPipe[1], &byte, 1);
}

void installQuitSignals(QApplication &app)
{
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char buffer[16];
        while (::read(quitPipe[0], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = requestQuit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    // A closed pipe to a child or helper is reported as EPIPE, never a signal.
    std::signal(SIGPIPE, SIG_IGN);

    // Before any thread starts: the watchdog is spawned from here.
    const ferrick::app::LaunchGuardOutcome launch = ferrick::app::runLaunchGuard(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ondrel"));
    QApplication::setOrganizationDomain(QStringLiteral("ferrick.app"));
    QApplication::setQuitOnLastWindowClosed(false);
    installQuitSignals(app);

    ferrick::platform::XdgUrlOpener urlOpener;
    std::unique_ptr<ferrick::app::SafeModeDelegate> safeMode;
    std::unique_ptr<ferrick::app::LiveAppServices> services;
    std::unique_ptr<ferrick::app::AppDelegate> delegate;
    if (launch.mode == ferrick::core::LaunchMode::Safe) {
        ferrick::app::SafeModeDelegate::Dependencies dependencies;
        dependencies.urlOpener = &urlOpener;
        safeMode = std::make_unique<ferrick::app::SafeModeDelegate>(launch.lastExit, std::move(dependencies));
        safeMode->start();
    } else {
        services = std::make_unique<ferrick::app::LiveAppServices>(QApplication::arguments());
        delegate = std::make_unique<ferrick::app::AppDelegate>(services->services());
        // Launching finishes once the event loop runs, as the features expect.
        QTimer::singleShot(0, &app, [&delegate] { delegate->applicationDidFinishLaunching(); });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&delegate] {
            delegate->applicationWillTerminate();
        });
    }
    // Orderly quits are recorded by an exit handler: return from main, never _exit.
    const int status = QApplication::exec();
    delegate.reset();
    services.reset();
    return status;
}
