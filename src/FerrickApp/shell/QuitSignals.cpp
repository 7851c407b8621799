#include "FerrickApp/shell/QuitSignals.h"

#include "FerrickApp/shell/OrderlyQuit.h"
#include "FerrickApp/shell/QuitHooks.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ferrick::app::QuitSignals {

namespace {

int quitPipe[2] = {-1, -1};
std::atomic<bool> quitRequested{false};
QtMessageHandler previousMessageHandler = nullptr;

/// Qt says the display went away just before it ends the process (exit(1)),
/// with everything still in place: the unplanned end's work runs now.
void watchMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    if (type == QtWarningMsg && QuitHooks::tellsDisplayLost(message.toUtf8().constData()))
        QuitHooks::runUnplannedEndWork();
}

void requestQuit(int signalNumber)
{
    if (quitRequested.exchange(true)) {
        // The first request has not ended the process: the main thread may be
        // stuck. Tell the watchdog it is a quit, then end as the signal says.
        QuitHooks::endBySignal(signalNumber);
        return;
    }
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(quitPipe[1], &byte, 1);
    // A main thread stuck before it reads the pipe (a window painting while
    // the X server is stopped waits on it for ever) cannot hold the quit:
    // the process ends within the quit's bound all the same.
    ::alarm(static_cast<unsigned>(OrderlyQuit::boundSeconds));
    errno = savedErrno;
}

/// The quit's bound ran out: tells the watchdog it is a quit and ends now.
void boundRanOut(int)
{
    static const char why[] = "Ondrel: the quit did not end in time; ending now\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, why, sizeof why - 1);
    QuitHooks::tellQuitting();
    ::_exit(0);
}

} // namespace

void install(QCoreApplication &app)
{
    previousMessageHandler = qInstallMessageHandler(watchMessages);
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char buffer[16];
        while (::read(quitPipe[0], buffer, sizeof buffer) > 0) {
        }
        // Whatever windows are open: none of them may keep Ondrel running.
        OrderlyQuit::now();
    });
    struct sigaction action {};
    action.sa_handler = requestQuit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
    struct sigaction bound {};
    bound.sa_handler = boundRanOut;
    sigemptyset(&bound.sa_mask);
    sigaction(SIGALRM, &bound, nullptr);
}

} // namespace ferrick::app::QuitSignals
