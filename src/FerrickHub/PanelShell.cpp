/*
 * Places a strip, a page and an optional footer by hand on a plate it paints itself. relayout()
 * reads the host's properties afresh, sets the strip from the top and the footer from the bottom,
 * and gives the page what is left between them. It also stores the footer hairline's position,
 * which painting reads later. Resizes, layout requests and a new page trigger it; a changed host
 * property does not, so the host must call relayout() itself.
 */
#include "FerrickHub/PanelShell.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSPlate.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace ferrick::hub {

PanelShell::PanelShell(QWidget *strip, QWidget *content, QWidget *footer, QWidget *parent)
    : QWidget(parent)
    , m_strip(strip)
    , m_content(content)
    , m_footer(footer)
{
    // Reparenting hands ownership to the shell. No geometry is set yet; that waits for the first
    // relayout().
    for (QWidget *w : {strip, content, footer}) {
        if (w)
            w->setParent(this);
    }
}

PanelShell::~PanelShell() = default;

void PanelShell::setContent(QWidget *content)
{
    // Without this check, setting the current page again would schedule it for deletion while it
    // is still in use.
    if (m_content == content)
        return;
    if (m_content) {
        // The old page may be the sender of the signal that replaced it.
        m_content->hide();
        // Hidden first, since the old page lives until the event loop runs and would otherwise
        // still show alongside the new one.
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        // setParent() hides a widget, and a child added to a visible parent stays hidden until it
        // is shown.
        content->show();
    }
    relayout();
}

// Searches from the shell outwards, so the nearest widget that has the property wins; an invalid
// result means none has it.
QVariant PanelShell::hostProperty(const char *name) const
{
    for (const QWidget *w = this; w; w = w->parentWidget()) {
        const QVariant value = w->property(name);
        if (value.isValid())
            return value;
    }
    return {};
}

// A missing or unrecognised surface is treated as the notch, and a missing reserve is passed as
// empty so that forSurface() applies its default.
PanelInsets PanelShell::insets() const
{
    const QVariant surfaceValue = hostProperty("hubSurfaceID");
    const auto surface = surfaceValue.isValid() ? core::fromRaw<core::HubSurfaceID>(surfaceValue.toString())
                                                : std::optional<core::HubSurfaceID>();
    const QVariant reserve = hostProperty("hubNotchReserve");
    return PanelInsets::forSurface(surface.value_or(core::HubSurfaceID::Notch), hostProperty("hubPanelIsFlush").toBool(),
                                   reserve.isValid() ? std::optional<double>(reserve.toDouble()) : std::nullopt);
}

QRectF PanelShell::plateRect() const
{
    const double outer = insets().outer;
    return QRectF(rect()).adjusted(outer, outer, -outer, -outer);
}

// Example: a floating 400×300 shell has its plate at 8,8 sized 384×284 and a column of 12, so rows
// start at x 20 and are 360 wide. The strip's top is 16 and the page's 69. A footer 30 high starts
// at 252, its hairline is at 243 and the page ends at 235.
void PanelShell::relayout()
{
    const PanelInsets in = insets();
    const QRectF plate = plateRect();
    const double column = in.column();
    const double left = plate.left() + column;
    const double width = std::max(0.0, plate.width() - 2 * column);
    const double stripTop = plate.top() + in.reserve + in.top;
    if (m_strip) {
        // Moving the left edge out and widening by the same amount keeps the right edge in place.
        // An unset property reads as 0.
        const double overhang = m_strip->property(leadingOverhangProperty).toDouble();
        m_strip->setGeometry(QRectF(left - overhang, stripTop, width + overhang, stripHeight).toRect());
    }
    const double contentTop = stripTop + stripHeight + 1 + contentPadding;
    double contentBottom = plate.bottom() - contentPadding;
    // -1 means no footer hairline; paintEvent() tests for it.
    m_footerSeparatorY = -1;
    // A footer whose height depends on its width is measured at the row width; otherwise the
    // larger of its size hint and minimum height counts.
    const double footerHeight = !m_footer ? 0
                                : m_footer->hasHeightForWidth()
                                    ? m_footer->heightForWidth(int(width))
                                    : std::max(m_footer->sizeHint().height(), m_footer->minimumHeight());
    // An empty footer stays (its rows may come) but takes no room.
    if (m_footer && footerHeight <= 0)
        m_footer->setGeometry(QRect(int(left), int(plate.bottom()), int(width), 0));
    if (m_footer && footerHeight > 0) {
        const double footerTop = plate.bottom() - in.bottom - footerHeight;
        m_footer->setGeometry(QRectF(left, footerTop, width, footerHeight).toRect());
        m_footerSeparatorY = footerTop - contentPadding - 1;
        contentBottom = m_footerSeparatorY - contentPadding;
    }
    // In a shell too short for all three rows the page shrinks to nothing instead of getting a
    // negative height.
    if (m_content)
        m_content->setGeometry(QRectF(left, contentTop, width, std::max(0.0, contentBottom - contentTop)).toRect());
    // The plate and hairlines are painted by the shell, so moving the children alone would not
    // redraw them.
    update();
}

// 0 asks for the line under the strip; any other value gives the footer's, which is -1 when there
// is none.
double PanelShell::separatorY(int which) const
{
    if (which == 0)
        return plateRect().top() + insets().reserve + insets().top + stripHeight;
    return m_footerSeparatorY;
}

bool PanelShell::event(QEvent *event)
{
    // A footer whose rows came or went asks for a new layout.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void PanelShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void PanelShell::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = plateRect();
    design::DSPlate::scaled(insets().radius, 1, false).paintBackground(painter, plate, env);
    const QColor line = env.themeColor(design::DSColor::border);
    // Hairlines run the full width of the plate, not just the rows' column.
    painter.fillRect(QRectF(plate.left(), separatorY(0), plate.width(), 1), line);
    if (m_footerSeparatorY >= 0)
        painter.fillRect(QRectF(plate.left(), separatorY(1), plate.width(), 1), line);
}

} // namespace ferrick::hub
