#pragma once

class QCoreApplication;

namespace ferrick::app {

/// Ends the program in order on SIGTERM, SIGINT and SIGHUP: the handler only
/// writes to a pipe and the application quits on its main thread through
/// OrderlyQuit, which no window can refuse. A second such signal while the
/// first has not ended the program (a main thread that is stuck) tells the
/// crash watchdog it is a quit and ends the process at once with that signal.
/// The first one also bounds the quit (SIGALRM after OrderlyQuit::boundSeconds
/// tells the watchdog it is a quit and ends the process with status 0), so a
/// main thread stuck before it gets to the quit (a window painting while the X
/// server is stopped) never keeps Ondrel alive. It also listens to Qt's
/// messages: the one saying the display went away (Qt then ends the process)
/// runs QuitHooks' work for an unplanned end first.
namespace QuitSignals {

/// Installs the handlers; `app` must live until the process ends.
void install(QCoreApplication &app);

} // namespace QuitSignals

} // namespace ferrick::app
