#pragma once

#include <functional>
#include <memory>

namespace ferrick::app {

/// Tells the crash watchdog that the process ends in order: an exit handler and
/// a handler for SIGTERM, SIGINT and SIGHUP write "q\n" to its descriptor.
namespace QuitHooks {

/// The watchdog's descriptor, -1 until install().
int descriptor();

/// Stores `descriptor` and registers the exit handler (once per process) and
/// the signal handlers. The signal handler writes "q\n", then restores the
/// signal's default action and raises it again, so the process ends as the
/// signal demands; it calls only send/write, signal and raise. The exit
/// handler writes only in the process that installed it, not in a forked child
/// that calls exit(). A write to a watchdog that has gone fails quietly; it
/// never raises SIGPIPE.
void install(int descriptor);

/// Writes "q\n" now (what both handlers do). Async-signal-safe.
void tellQuitting();

/// The signal handler: tells the watchdog, then ends the process as
/// `signalNumber` demands (default action, raised again). Async-signal-safe.
void endBySignal(int signalNumber);

/// The run quits in order from now on (the Quit item, a quit signal, a
/// relaunch, the event loop left): its exit tells the watchdog "q".
void markOrderly();
bool isOrderly();

/// `work` runs once, on the thread that gives it (the main thread), should
/// the process end before an orderly quit began; releasing the answer takes
/// it back. One work at a time: a second replaces the first.
[[nodiscard]] std::shared_ptr<void> atUnplannedEnd(std::function<void()> work);
/// Runs that work now, when the process ends unplanned and this is the
/// thread that gave it; at most once. Called where the end is first seen
/// (Qt's word that the display went away), and by the exit handler.
void runUnplannedEndWork();
/// Whether a Qt message says the display went away (the process ends next).
bool tellsDisplayLost(const char *message);

} // namespace QuitHooks

} // namespace ferrick::app
