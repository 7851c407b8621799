#pragma once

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

} // namespace QuitHooks

} // namespace ferrick::app
