#pragma once

class QWidget;

namespace ferrick::app {

/// Where the shell's own windows (questions, permission requests) appear.
namespace CentredWindow {

/// Moves `window`, at its current size, to the middle of the primary screen's
/// available area; leaves it where it is when there is no screen.
void place(QWidget &window);

/// Places `window` as place() does and shows it in front of the window it
/// is opened from, holding the keyboard (OpenedWindow::show).
void present(QWidget &window);

} // namespace CentredWindow

} // namespace ferrick::app
