/*
 * Tells a watchdog at the other end of a descriptor that the process is quitting, and runs one
 * piece of last work when it ends unplanned. install() stores the descriptor and hooks both exit()
 * and the quit signals. The descriptor and the flags are atomics, so the signal path takes no
 * lock; the work sits behind a mutex which that path does not touch. markOrderly() turns the work
 * off and lets the exit handler send its line.
 */
#include "FerrickApp/shell/QuitHooks.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

namespace ferrick::app::QuitHooks {

namespace {

std::atomic<int> g_descriptor{-1};
std::atomic<pid_t> g_owner{0};
std::atomic<bool> g_orderly{false};

/// The work to run at an unplanned end, and the thread it runs on.
struct UnplannedEnd {
    std::mutex mutex;
    std::shared_ptr<std::function<void()>> work;
    std::thread::id thread;
    bool ran = false;
};

/// Never destroyed: the exit handler reads it after the statics are gone.
UnplannedEnd &unplannedEnd()
{
    static auto *state = new UnplannedEnd;
    return *state;
}

void onExit()
{
    if (::getpid() != g_owner.load())
        return;
    if (!g_orderly.load())
        runUnplannedEndWork();
    // Read again because the work may have called markOrderly(); a run that is still unplanned
    // sends nothing here.
    if (g_orderly.load())
        tellQuitting();
}

} // namespace

void endBySignal(int signalNumber)
{
    // The signal is blocked while its own handler runs, so raise() leaves it pending until the
    // return and errno is still restored.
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
        // Length 2 leaves out the terminating null. MSG_DONTWAIT keeps a full socket buffer from
        // holding up the quit.
        written = ::send(fd, line, 2, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (written < 0 && errno == EINTR);
    if (written < 0 && errno == ENOTSOCK) {
        // Not a socket (a pipe handed in by a caller): a plain write. A dead
        // reader then raises SIGPIPE unless the process ignores it.
        [[maybe_unused]] const ssize_t ignored = ::write(fd, line, 2);
    }
}

void markOrderly()
{
    g_orderly.store(true);
}

bool isOrderly()
{
    return g_orderly.load();
}

std::shared_ptr<void> atUnplannedEnd(std::function<void()> work)
{
    UnplannedEnd &state = unplannedEnd();
    auto held = std::make_shared<std::function<void()>>(std::move(work));
    {
        const std::lock_guard lock(state.mutex);
        state.work = held;
        state.thread = std::this_thread::get_id();
    }
    // Held weakly so the handle does not keep the work alive. Once a second work has replaced this
    // one, lock() no longer matches state.work, and releasing the old handle leaves the newer work
    // alone.
    const std::weak_ptr<std::function<void()>> given = held;
    return std::shared_ptr<void>(nullptr, [given](void *) {
        UnplannedEnd &state = unplannedEnd();
        const std::lock_guard lock(state.mutex);
        if (state.work == given.lock())
            state.work.reset();
    });
}

void runUnplannedEndWork()
{
    if (g_orderly.load())
        return;
    UnplannedEnd &state = unplannedEnd();
    std::shared_ptr<std::function<void()>> work;
    {
        const std::lock_guard lock(state.mutex);
        if (state.ran || !state.work || state.thread != std::this_thread::get_id())
            return;
        state.ran = true;
        // Copied so the work runs without the mutex, which releasing its own handle would lock
        // again. An exit() inside the work cannot start it twice, as ran is already set.
        work = state.work;
    }
    (*work)();
}

bool tellsDisplayLost(const char *message)
{
    static const char prefix[] = "The X11 connection broke";
    return message && std::strncmp(message, prefix, sizeof prefix - 1) == 0;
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
