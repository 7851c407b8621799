#pragma once

#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DesignEnvironment.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QPainterPath>
#include <QString>

#include <functional>

class QEvent;
class QPainter;
class QVariantAnimation;
class QWidget;

namespace ferrick::design {

/// Small helpers every widget of the component kit shares: environment and
/// font lookup, text measuring, progress animations and accessibility values.
namespace DSKit {

/// The font a spec resolves to under the environment's style, with extra
/// letter spacing in points (0 for none).
DSStyledFont font(const DSFontSpec &spec, const DesignEnvironment &environment, double trackingPoints = 0);
/// `text` upper-cased for display when the font asks for it (the stored text
/// stays as it is); a path or file name in it keeps its own case.
QString displayText(const QString &text, const DSStyledFont &font);
/// Whether a word of a text keeps its case in an upper-case style: a path
/// (with a slash, or starting with "~") or a file name (letters either side of a dot).
bool keepsItsCase(const QString &word);
/// The advance width and line height of a single line of text, as drawText draws it.
QSizeF textSize(const DSStyledFont &font, const QString &text);
/// Draws one line of text in `rect`, aligned, elided at the tail when it does not fit,
/// in the font's case and, where it asks, with figures of equal width. For
/// captions, buttons, labels and badges, which must have their room: a cut is
/// noted for DSTextRoom::cutTexts.
void drawText(QPainter &painter, const QRectF &rect, const DSStyledFont &font, const QString &text, const QColor &color,
              Qt::Alignment alignment = Qt::AlignVCenter | Qt::AlignLeft);
/// drawText for a person's own text (a file or window name, a copied text, a
/// note's title), which is cut at the tail by design when it is longer than its room.
void drawContentText(QPainter &painter, const QRectF &rect, const DSStyledFont &font, const QString &text,
                     const QColor &color, Qt::Alignment alignment = Qt::AlignVCenter | Qt::AlignLeft);
/// The bounds of `text` wrapped at words to `width`, in the font's face and
/// case, as drawWrappedText draws it (a width of 0: one line per paragraph).
QRectF wrappedTextBounds(const DSStyledFont &font, double width, const QString &text);
/// Draws `text` wrapped at words in `rect` (top-left aligned unless `flags`
/// says otherwise), in the font's face and case, clipped to `rect`.
void drawWrappedText(QPainter &painter, const QRectF &rect, const DSStyledFont &font, const QString &text,
                     const QColor &color, int flags = Qt::AlignLeft | Qt::AlignTop);
/// Whether `event` is the design environment's change notification.
bool isEnvironmentChange(const QEvent *event);

/// A 0→1 animation owned by `owner` that calls `tick` on every frame.
QVariantAnimation *progressAnimation(QObject *owner, int durationMs, QEasingCurve::Type easing,
                                     std::function<void()> tick);
/// Runs `animation` from its current value to `target` (0 or 1).
void animateTo(QVariantAnimation *animation, double target);
/// Stops `animation` and sets its value to `value` at once.
void jumpTo(QVariantAnimation *animation, double value);
/// The animation's current value (0…1).
double progress(const QVariantAnimation *animation);

/// Per-channel blend of two colours (alpha included): t = 0 gives a, 1 gives b.
QColor blend(const QColor &a, const QColor &b, double t);

/// Installs (once) the accessibility factory that lets kit widgets report a
/// role and a value. A widget opts in by setting the dynamic properties
/// "dsAccessibleRole" (an int QAccessible::Role) and "dsAccessibleValue" (a string);
/// "dsAccessibleChecked" (bool) adds the checkable state, "dsAccessibleSelected" (bool) the
/// selectable one, and "dsAccessibleAdjustable" (bool) the increase/decrease actions, which
/// call the widget's invokable `nudge(int direction)` with +1 or −1.
void installAccessibility();
/// Leaves a decorative `widget` out of its parent's accessible children (in
/// whichever parent it later moves to as well) instead of reporting it at all;
/// a window is left out of the application's windows.
void setAccessibilityHidden(QWidget *widget, bool hidden);
/// Offers `run` to assistive technologies as the named action of `widget`
/// (beside any others it has). A widget without a role of its own reports
/// itself as a grouping whose children stay reachable.
void addAccessibleAction(QWidget *widget, const QString &name, std::function<void()> run);
/// The step an accessibility action asks for: increase +1, decrease −1, any other 0.
int adjustDirection(const QString &actionName);
/// Sets the role and value properties on `widget` and notifies assistive technologies of a value change.
void setAccessibleValue(QWidget *widget, QAccessible::Role role, const QString &value);
/// Sets the selected state of `widget` and notifies assistive technologies when it changed. A widget
/// without a kit role is then a button (a `QAbstractButton`) or a list item to them.
void setAccessibleSelected(QWidget *widget, bool selected);
/// Sets the checked state (a toggle's on or off) the same way.
void setAccessibleChecked(QWidget *widget, bool checked);
/// Makes `widget` one element of `role` whose children assistive technologies
/// do not meet on their own: the widget's name speaks for them all. Children
/// added later are left out too.
void combineAccessibleChildren(QWidget *widget, QAccessible::Role role);

} // namespace DSKit
} // namespace ferrick::design

namespace ferrick::design::DSKit {
/// The colour of the keyboard-focus ring over `under` (the control's face
/// where the ring lies; a clear face shows the plate): the `focus` paint
/// where it stands out from the face (contrast 3:1 or more), else whichever
/// of the text and plate inks stands out more, so a filled accent button or
/// a face in the focus colour still shows its ring.
QColor focusRingColour(const DesignEnvironment &environment, const QColor &under);
/// The keyboard-focus ring: an inside border of 2 points along `path` in
/// `focusRingColour` over `under`.
void paintFocusRing(QPainter &painter, const QPainterPath &path, const DesignEnvironment &environment,
                    const QColor &under);
/// The ring over the plate (a control whose face the caller does not know).
void paintFocusRing(QPainter &painter, const QPainterPath &path, const DesignEnvironment &environment);
/// Whether `widget` has focus that came from the keyboard (the ring shows only then).
bool showsFocusRing(const QWidget *widget);
} // namespace ferrick::design::DSKit

class QFocusEvent;
namespace ferrick::design::DSKit {
/// Records whether focus arrived by keyboard (tab, backtab, shortcut, or a
/// view putting it on a control) and repaints. Focus coming back as a menu
/// closes or the window returns keeps what it was: a chip whose list was
/// opened and closed from the keyboard still shows its ring.
void noteFocusIn(QWidget *widget, const QFocusEvent *event);
} // namespace ferrick::design::DSKit
