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

} // namespace OrderlyQuit

} // namespace ferrick::app
