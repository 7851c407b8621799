// A stand-in for Ondrel in the launch guard's end-to-end test. It runs from a
// temporary application folder, goes through the same launch guard as the real
// program and then does what its launch number asks:
//
//   PROBE_DIR       folder of the "launches" file, one line per launch:
//                   "<pid> <normal|safe> <last exit kind|-> <last exit signal|-> <watchdog pid|0>"
//   PROBE_ACTIONS   comma-separated actions, one per launch (the last one repeats):
//                   "quit" returns from main as after an orderly quit, "wait" waits for a signal,
//                   "segv" writes into a page with no access, "hang" installs
//                   the application's quit signals and then never returns
//                   to its event loop (a stuck main thread), "window" shows a
//                   window that refuses to close, installs the quit signals,
//                   runs the event loop and writes "teardown" into
//                   PROBE_DIR/teardown on aboutToQuit; its launch line is
//                   written only once all that is in place
//   PROBE_REPORT_WAIT, PROBE_RESTART_INTERVAL, PROBE_SLEEPER
//                   shorten the watchdog's waits (seconds; the sleeper program)
#include "FerrickApp/shell/CrashWatchdog.h"
#include "FerrickApp/shell/LaunchGuard.h"
#include "FerrickApp/shell/QuitHooks.h"
#include "FerrickApp/shell/QuitSignals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <functional>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace ferrick;

namespace {

QString environment(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

int launchNumber(const QString &launchesPath)
{
    QFile file(launchesPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count('\n'));
}

void recordLaunch(const QString &launchesPath, const app::LaunchGuardOutcome &outcome)
{
    QString kind = QStringLiteral("-");
    QString signal = QStringLiteral("-");
    if (outcome.lastExit) {
        kind = outcome.lastExit->kind == core::LastExit::Kind::Crash ? QStringLiteral("crash") : QStringLiteral("killed");
        signal = outcome.lastExit->signal.value_or(QStringLiteral("-"));
    }
    const auto &watchdog = app::WatchdogHolder::live().kept;
    const QString line = QStringLiteral("%1 %2 %3 %4 %5\n")
                             .arg(qint64(::getpid()))
                             .arg(outcome.mode == core::LaunchMode::Safe ? QStringLiteral("safe") : QStringLiteral("normal"),
                                  kind, signal)
                             .arg(watchdog ? qint64(watchdog->processID()) : 0);
    QFile file(launchesPath);
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8());
}

/// A window that turns its close down, as a window that only hides (or asks
/// first) does.
class RefusingWindow final : public QWidget
{
protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

/// The "window" action: the event loop with a window up, ended by a quit signal.
int runWithWindow(int argc, char **argv, const std::function<void()> &ready)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    app::QuitSignals::install(app);
    RefusingWindow window;
    window.show();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        QFile file(environment("PROBE_DIR") + QStringLiteral("/teardown"));
        if (file.open(QIODevice::WriteOnly))
            file.write("teardown\n");
    });
    QTimer::singleShot(0, &app, ready);
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    // No core files from the deliberate crashes.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);

    const QString launchesPath = environment("PROBE_DIR") + QStringLiteral("/launches");
    const QStringList actions = environment("PROBE_ACTIONS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const int number = launchNumber(launchesPath);
    const QString action = actions.isEmpty() ? QStringLiteral("quit") : actions.value(number, actions.last());

    const app::LaunchGuardOutcome outcome = app::LaunchGuard::begin(
        app::LaunchGuard::Inputs::live(argc, argv), [](app::CrashWatchdogConfig &config) {
            bool ok = false;
            if (const int wait = environment("PROBE_REPORT_WAIT").toInt(&ok); ok)
                config.reportWaitSeconds = wait;
            if (const int interval = environment("PROBE_RESTART_INTERVAL").toInt(&ok); ok)
                config.restartIntervalSeconds = interval;
            if (const QString sleeper = environment("PROBE_SLEEPER"); !sleeper.isEmpty())
                config.throttleSleeper = sleeper;
        });
    if (action == QStringLiteral("window"))
        return runWithWindow(argc, argv, [&] { recordLaunch(launchesPath, outcome); });
    recordLaunch(launchesPath, outcome);

    if (action == QStringLiteral("segv")) {
        // A real fault: the store is well defined to the compiler and the
        // sanitizers (a null write would be stopped by their null check before
        // the crash handler under test runs), and the kernel refuses it.
        void *page = ::mmap(nullptr, size_t(::sysconf(_SC_PAGESIZE)), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return 3;
        *static_cast<volatile int *>(page) = 1;
    } else if (action == QStringLiteral("wait")) {
        for (;;)
            ::pause();
    } else if (action == QStringLiteral("hang")) {
        QCoreApplication app(argc, argv);
        app::QuitSignals::install(app);
        for (;;)
            ::pause();
    }
    // As Ondrel's main once its event loop has ended: a quit in order.
    app::QuitHooks::markOrderly();
    return 0;
}
