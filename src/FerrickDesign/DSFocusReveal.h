#pragma once

#include <QMargins>

class QScrollArea;
class QWidget;

namespace ferrick::design {

/// Keeps the control that has the keyboard in view: when a widget takes the
/// focus by any way but the pointer (Tab, Shift+Tab, a shortcut, a view
/// putting it back) each scroll area around it scrolls as little as it must
/// to show it whole, clear of the area's edge fades. Main thread only.
namespace DSFocusReveal {

/// Watches focus changes in the whole program (once; later calls do nothing).
void install();

/// The room kept between a shown control and the edges of `area`: the fade
/// bands where the area has them (16 points at the top, 24 at the bottom),
/// else 4 points.
QMargins margins(const QScrollArea *area);

/// Scrolls every scroll area around `widget`, innermost first, so that it
/// (for a text field, its text cursor) shows whole with the area's margins;
/// a widget taller than the room shows from its top. Nothing moves for a
/// widget already shown so.
void reveal(QWidget *widget);

} // namespace DSFocusReveal
} // namespace ferrick::design
