// Ondrel's entry: runs the launch guard (run records, crash watchdog, safe-mode
// decision), starts the Qt application and ends it cleanly on SIGTERM and SIGINT
// (the handler only writes to a pipe; the quit happens on the main thread).
#include "FerrickApp/LaunchGuard.h"
#include "FerrickApp/SafeModeDelegate.h"
#include "Platform/xdg/XdgUrlOpener.h"

#include <QApplication>
#include <QSocketNotifier>

#include <memory>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int quitPipe[2] = {-1, -1};

void requestQuit(int)
{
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
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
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
    if (launch.mode == ferrick::core::LaunchMode::Safe) {
        ferrick::app::SafeModeDelegate::Dependencies dependencies;
        dependencies.urlOpener = &urlOpener;
        safeMode = std::make_unique<ferrick::app::SafeModeDelegate>(launch.lastExit, std::move(dependencies));
        safeMode->start();
    }
    // Orderly quits are recorded by an exit handler: return from main, never _exit.
    return QApplication::exec();
}
