#pragma once

namespace ferrick::app {

/// The one way Ondrel ends itself in order (the Quit item, a quit signal, a
/// relaunch, safe mode's Quit).
namespace OrderlyQuit {

/// Leaves the application's event loop (nested ones too), so that `exec()`
/// returns through `aboutToQuit` (the delegate's teardown) and `main` returns,
/// where the exit handler tells the watchdog "q". Unlike
/// QCoreApplication::quit(), it asks no window to close first: Qt stops at the
/// first window that refuses its close and then stays running when any window
/// it has not asked is still visible, so an open permission window could keep
/// Ondrel alive. Main thread.
void now();

/// How long a quit may take in all before the process ends regardless: the
/// teardown's own waits are bounded well below it (notes.db 2.5 s, each X
/// listener thread 2 s, child programs' ends).
inline constexpr double boundSeconds = 20.0;

/// Bounds the rest of the process's life: should it still run `seconds`
/// from now (its teardown waiting on something that never answers, such as a
/// stopped X server, which Qt's own connection waits on when a window goes),
/// the watchdog is told it is a quit and the process ends at once with
/// status 0. Started as the teardown begins, after nothing the person did
/// can be lost by ending then; a process that ends sooner takes it along.
void endWithin(double seconds);

} // namespace OrderlyQuit

} // namespace ferrick::app
