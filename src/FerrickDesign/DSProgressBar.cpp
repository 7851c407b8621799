/*
 * Draws a fraction as a full-width track with a fill over its left part. The fraction is stored as
 * given and limited by clamped both when painting and when forming the spoken value, so the two
 * agree on input out of range. setFraction renews the accessible value together with the picture.
 */
#include "FerrickDesign/DSProgressBar.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ferrick::design {

double DSProgressBar::clamped(double fraction)
{
    // Tested first because std::clamp would hand a NaN back: its comparisons are false for it.
    if (std::isnan(fraction))
        return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

QString DSProgressBar::spokenValue(double fraction)
{
    // 0.456 becomes 45.6 and reads "46 percent"; 1.7 is limited first and reads "100 percent".
    return QStringLiteral("%1 percent").arg(qint64(std::round(clamped(fraction) * 100)));
}

DSProgressBar::DSProgressBar(double fraction, QWidget *parent)
    : QWidget(parent)
    , m_fraction(fraction)
{
    setFixedHeight(int(barHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    DSKit::setAccessibleValue(this, QAccessible::ProgressBar, spokenValue(fraction));
}

DSProgressBar::~DSProgressBar() = default;

void DSProgressBar::setFraction(double fraction)
{
    m_fraction = fraction;
    DSKit::setAccessibleValue(this, QAccessible::ProgressBar, spokenValue(fraction));
    update();
}

void DSProgressBar::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    const StyleTokens &tokens = env.styleTokens();
    QPainter painter(this);
    const QRectF r = rect();
    DSRoundedRectangle::scaled(cornerRadius).fill(env.themeColor(ThemeToken::Hairline)).draw(painter, r, tokens);
    const QRectF fill(r.left(), r.top(), r.width() * clamped(m_fraction), r.height());
    DSRoundedRectangle::scaled(cornerRadius).fill(env.accentColor(DSAccentRole::Mark)).draw(painter, fill, tokens);
}

} // namespace ferrick::design
