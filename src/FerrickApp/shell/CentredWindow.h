#pragma once

class QWidget;

namespace ferrick::app {

/// Where the shell's own windows (questions, permission requests) appear.
namespace CentredWindow {

/// Moves `window`, at its current size, to the middle of the primary screen's
/// available area; leaves it where it is when there is no screen.
void place(QWidget &window);

/// Places `window` as place() does and shows it in front, active. Where one
/// of Ondrel's windows that stay above the others (the open hub) covers it,
/// `window` is made that window's transient: window managers keep a
/// transient above its parent, however often the parent is raised, so the
/// window stays whole in sight and can be answered. While `window` shows, a
/// stay-on-top window that comes to cover it later (the hub opening, or
/// still growing to its open size) becomes its parent the same way.
void present(QWidget &window);

} // namespace CentredWindow

} // namespace ferrick::app
