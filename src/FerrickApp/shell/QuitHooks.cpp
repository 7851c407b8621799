#include "FerrickApp/shell/QuitHooks.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace ferrick::app::QuitHooks {

namespace {

std::atomic<int> g_descriptor{-1};
std::atomic<pid_t> g_owner{0};

void onExit()
{
    if (::getpid() == g_owner.load())
        tellQuitting();
}

} // namespace

void endBySignal(int signalNumber)
{
    const int savedErrno = errno;
    tellQuitting();
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    errno = savedErrno;
}

int descriptor()
{
    return g_descriptor.load();
}

void tellQuitting()
{
    const int fd = g_descriptor.load();
    if (fd < 0)
        return;
    static const char line[] = "q\n";
    ssize_t written;
    do {
        written = ::send(fd, line, 2, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (written < 0 && errno == EINTR);
    if (written < 0 && errno == ENOTSOCK) {
        // Not a socket (a pipe handed in by a caller): a plain write. A dead
        // reader then raises SIGPIPE unless the process ignores it.
        [[maybe_unused]] const ssize_t ignored = ::write(fd, line, 2);
    }
}

void install(int descriptor)
{
    g_descriptor.store(descriptor);
    g_owner.store(::getpid());
    static const bool exitHandlerRegistered = std::atexit(onExit) == 0;
    (void)exitHandlerRegistered;

    struct sigaction action {};
    action.sa_handler = endBySignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace ferrick::app::QuitHooks
