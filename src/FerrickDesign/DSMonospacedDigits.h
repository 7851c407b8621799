#pragma once

#include <QString>
#include <Qt>

#include <functional>
#include <vector>

class QFontMetricsF;
class QPainter;
class QRectF;

namespace ferrick::design {

/// Monospaced figures without font features: Qt 6.4 cannot switch a font's
/// tabular-figure feature on, so every decimal digit (0–9) is placed in a cell
/// as wide as the widest digit's advance and centred in it, while other text
/// keeps its own advance. A changing number (a timer) then keeps its width and
/// every character after it stays where it was.
namespace DSMonospacedDigits {

/// One piece of the laid-out line: a single digit in its cell, or a run of
/// other text. `x` is measured from the start of the line.
struct Run {
    QString text;
    double x = 0;
    double width = 0; ///< the cell's width for a digit, the run's advance otherwise
    bool isDigit = false;
    bool operator==(const Run &) const = default;
};

struct Layout {
    std::vector<Run> runs;
    double width = 0;
};

/// The advance of a piece of text in the font being laid out.
using Advance = std::function<double(const QString &)>;

/// Lays `text` out on one line; a digit's glyph is drawn centred in its cell.
Layout layout(const QString &text, const Advance &advance);
/// The widest advance of the ten digits.
double digitCellWidth(const Advance &advance);
/// `text` shortened at its tail with "…" so that its layout fits `maxWidth`;
/// `text` itself when it fits, "…" alone (or nothing) when nothing else does.
QString elided(const QString &text, const Advance &advance, double maxWidth);

/// The advance function of `metrics`.
Advance advanceOf(const QFontMetricsF &metrics);
/// Draws `text` on one line in the painter's font and pen, elided at the tail
/// to `rect`'s width and placed by `alignment` (left, centre or right; top,
/// centre or bottom).
void draw(QPainter &painter, const QRectF &rect, Qt::Alignment alignment, const QString &text);

} // namespace DSMonospacedDigits
} // namespace ferrick::design
