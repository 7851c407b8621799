/*
 * Draws a section title with an optional symbol before it. sizeHint() and paintEvent() take their
 * font from the same helper, so the measured text matches the drawn text. Both read the design
 * environment afresh, and event() asks for a new layout when it changes.
 */
#include "FerrickDesign/DSSectionLabel.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>

#include <cmath>

namespace ferrick::design {

namespace {
DSStyledFont labelFont(const DesignEnvironment &env)
{
    DSStyledFont font = DSKit::font(DSFont::label, env);
    font.uppercase = true;
    return font;
}
} // namespace

DSSectionLabel::DSSectionLabel(const QString &title, const QString &icon, Tint tint, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_icon(icon)
    , m_tint(std::move(tint))
{
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

DSSectionLabel::~DSSectionLabel() = default;

QSize DSSectionLabel::sizeHint() const
{
    const QSizeF text = DSKit::textSize(labelFont(DesignScope::environment(this)), m_title);
    const double iconPart = m_icon.isEmpty() ? 0 : iconSize + spacing;
    // Rounded up so that a fraction of a point does not cut the text: an icon and 40.3 points of
    // text need 10 + 4 + 40.3 = 54.3, which gives 55.
    return {int(std::ceil(iconPart + text.width())), int(std::ceil(std::max(text.height(), iconSize)))};
}

bool DSSectionLabel::event(QEvent *event)
{
    if (DSKit::isEnvironmentChange(event))
        updateGeometry();
    return QWidget::event(event);
}

void DSSectionLabel::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    // An empty tint function is allowed and falls back to the secondary text colour.
    const QColor tint = m_tint ? m_tint(env) : env.paint(DSControlPaint::TextSecondary);
    QPainter painter(this);
    double x = 0;
    if (!m_icon.isEmpty()) {
        DSSymbolCatalogue::paint(painter, QRectF(0, (height() - iconSize) / 2, iconSize, iconSize), m_icon, tint);
        x = iconSize + spacing;
    }
    DSKit::drawText(painter, QRectF(x, 0, width() - x, height()), labelFont(env), m_title, tint);
}

} // namespace ferrick::design
