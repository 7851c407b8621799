/*
 * Lays a line out as runs, giving each digit a cell of one shared width and keeping other text in
 * whole pieces. Eliding and drawing both go through layout, so a text judged to fit is drawn at
 * the width it was judged by.
 */
#include "FerrickDesign/DSMonospacedDigits.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>

#include <algorithm>

namespace ferrick::design {

namespace {

// ASCII digits only, the same ten that digitCellWidth measures; QChar::isDigit would also accept
// digits of other scripts.
bool isDecimalDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

const QString ellipsis = QStringLiteral("\u2026");

} // namespace

double DSMonospacedDigits::digitCellWidth(const Advance &advance)
{
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, advance(QString(QLatin1Char(digit))));
    return widest;
}

// With a cell of 8 and a colon 3 wide, "1:05" has runs at 0, 8, 11 and 19 and a width of 27, and
// so does "1:11".
DSMonospacedDigits::Layout DSMonospacedDigits::layout(const QString &text, const Advance &advance)
{
    Layout result;
    double cell = -1; // measured on the first digit only
    QString pending;
    const auto flush = [&] {
        if (pending.isEmpty())
            return;
        const double width = advance(pending);
        result.runs.push_back({pending, result.width, width, false});
        result.width += width;
        pending.clear();
    };
    for (const QChar c : text) {
        if (!isDecimalDigit(c)) {
            pending += c;
            continue;
        }
        // The pending text must be placed first, since its width moves the digit's start.
        flush();
        if (cell < 0)
            cell = digitCellWidth(advance);
        result.runs.push_back({QString(c), result.width, cell, true});
        result.width += cell;
    }
    flush();
    return result;
}

// Drops one character at a time and measures again with the ellipsis. With cells of 8, an ellipsis
// of 10 and a limit of 30, "12345" (40) is tried at 42 and 34, then returned as "12…" at 26.
QString DSMonospacedDigits::elided(const QString &text, const Advance &advance, double maxWidth)
{
    if (layout(text, advance).width <= maxWidth)
        return text;
    QString kept = text;
    while (!kept.isEmpty()) {
        kept.chop(1);
        // Never leave half of a surrogate pair behind.
        if (!kept.isEmpty() && kept.back().isHighSurrogate())
            kept.chop(1);
        const QString candidate = kept + ellipsis;
        if (layout(candidate, advance).width <= maxWidth)
            return candidate;
    }
    return advance(ellipsis) <= maxWidth ? ellipsis : QString();
}

DSMonospacedDigits::Advance DSMonospacedDigits::advanceOf(const QFontMetricsF &metrics)
{
    // Captures a copy of the metrics, so the function may outlive the argument.
    return [metrics](const QString &piece) { return metrics.horizontalAdvance(piece); };
}

void DSMonospacedDigits::draw(QPainter &painter, const QRectF &rect, Qt::Alignment alignment, const QString &text)
{
    const QFontMetricsF metrics(painter.font());
    const Advance advance = advanceOf(metrics);
    const Layout line = layout(elided(text, advance, rect.width()), advance);

    double x = rect.left();
    if (alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - line.width) / 2;
    else if (alignment & Qt::AlignRight)
        x = rect.right() - line.width;
    // drawText at a point expects the baseline, hence the ascent. Centred in a height of 24 with
    // ascent 12 and descent 4, it lies at 4 + 12 = 16.
    double baseline = rect.top() + metrics.ascent();
    if (alignment & Qt::AlignBottom)
        baseline = rect.bottom() - metrics.descent();
    else if (alignment & Qt::AlignVCenter)
        baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();

    for (const Run &run : line.runs) {
        const double glyphX = run.isDigit ? x + run.x + (run.width - advance(run.text)) / 2 : x + run.x;
        painter.drawText(QPointF(glyphX, baseline), run.text);
    }
}

} // namespace ferrick::design
