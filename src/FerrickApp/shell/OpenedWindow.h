#pragma once

class QWidget;
class QWindow;

namespace ferrick::app {

/// How every window Ondrel opens for the person (a question, a permission
/// dialog, a file chooser, the update window, the permission explanations)
/// comes on screen: in front of the window it was opened from, as that
/// window's transient, holding the keyboard.
///
/// Window managers keep a transient above its parent, also above a parent
/// kept above ordinary windows (the welcome, the open hub), however often the
/// parent is raised; without it a window opened from the welcome opens
/// hidden under it. Qt names a transient parent to the window manager only
/// for dialog-like window types and removes the property for an ordinary
/// window at each show, so it is written here for every type. Main thread only.
namespace OpenedWindow {

/// The window of Ondrel's that `window` is opened from: the one the person
/// is acting in (the application's focus window) when it is another of
/// Ondrel's shown windows; otherwise the one of Ondrel's stay-on-top windows
/// (the open hub, the welcome) that covers most of `window`'s area, so that a
/// window opened by a shortcut or the tray's menu is not hidden under them;
/// null when there is neither.
QWindow *openerOf(const QWidget &window);

/// Shows `window` (a top-level widget) in front of the window it is opened
/// from (chosen at each show while it is hidden; kept while it shows), raised
/// and asked to hold the keyboard. While it shows, a stay-on-top window of
/// Ondrel's that comes to cover it later (the hub opening, or still growing to
/// its open size) becomes its parent the same way, and when its parent hides
/// it is given to the covering window, or to none.
void show(QWidget &window);

/// Leaves the shown or hidden `window` standing by itself: no transient
/// parent, and no longer given one while it shows (a window that shows
/// without being opened from another, such as the welcome).
void standAlone(QWidget &window);

/// The words that end the line reportWindowsOpenedBehind() writes.
inline constexpr const char *openedBehindNotice = "without standing in front of it";

/// From now on, every window of Ondrel's (an ordinary window or a dialog with
/// a title bar) that shows while another of its windows holds the focus, so
/// that the person opened it from there, and that neither stands in front of
/// a window nor was made to stand alone, is named on the standard error
/// ("Ondrel: window … opened from … without standing in front of it"). A
/// build that allows test channels turns this on, and its desktop cases fail
/// on such a line: a window added later that opens another way is caught
/// wherever a case opens it.
void reportWindowsOpenedBehind();

} // namespace OpenedWindow

} // namespace ferrick::app
