#pragma once

class QWidget;

namespace ferrick::app {

/// Where the shell's own windows (questions, permission requests) appear.
namespace CentredWindow {

/// Moves `window`, at its current size, to the middle of the primary screen's
/// available area; leaves it where it is when there is no screen.
void place(QWidget &window);

} // namespace CentredWindow

} // namespace ferrick::app
