#pragma once

#include <memory>

class QWidget;

namespace ferrick::platform {

class WindowActivation;

/// How Ondrel's own windows take the keyboard on X11: the hub's panels and
/// every window opened for the keyboard (settings, welcome, questions).
///
/// With an activation service (installed where the window manager refuses
/// stale requests), the window manager is asked through `_NET_ACTIVE_WINDOW`
/// as a pager asks, with a fresh server timestamp (WindowActivation::activate),
/// not through the toolkit's own request, which carries the time of the last
/// event seen on the toolkit's connection: a shortcut arrives on another
/// connection, so that time is old, and a window manager with strict
/// focus-stealing prevention refuses it. A window that is not mapped yet is
/// asked for once it is first exposed (a window manager ignores a request for
/// a window it does not manage yet).
/// Main thread only.
namespace OwnWindowActivation {

/// The activation every own window asks through (the process's live one,
/// installed where the window manager refuses the toolkit's own request);
/// null: the toolkit's own request.
void setService(std::shared_ptr<WindowActivation> activation);
std::shared_ptr<WindowActivation> service();

/// Shows nothing by itself: asks for `window` (a top-level widget) to become
/// the active window holding the keyboard, now or at its first exposure.
/// Where the focus goes when the window is done stays the window manager's
/// choice.
void activate(QWidget &window);

/// Waits until the display server has every request the toolkit sent on its
/// own connection (one round trip there), so that a request sent next on
/// another connection is handled after them. Handles no events meanwhile,
/// unlike the toolkit's own sync. Does nothing off X11.
void awaitToolkitRequests();

} // namespace OwnWindowActivation

} // namespace ferrick::platform
