/*
 * Draws one provider's line in the hub footer and turns clicks and the accessible action into the
 * owner's callbacks. setLine is the way in for new content: it stores the line, makes, renames or
 * removes the call-to-action button, then places it and asks for a repaint. Painting and placing
 * measure the same segments in the same font, so the button starts where the text ends, or covers
 * the right edge when space runs out. Action segments are left to the button and skipped by the
 * row's own drawing and width.
 */
#include "FerrickLimits/LimitsFooterRow.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSKeyboardReach.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/LimitsCTA.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace ferrick::limits {

namespace {

/// The row as one accessible element: its spoken line and the named action
/// that refreshes the limits.
class LimitsFooterRowAccessible final : public QAccessibleWidget
{
public:
    explicit LimitsFooterRowAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // Read from the row at each request, so the name follows setLine without a copy kept here.
        if (t == QAccessible::Name)
            return row()->line().spoken;
        if (t == QAccessible::Help || t == QAccessible::Description)
            return LimitsFooterRow::helpText;
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {LimitsFooterRow::refreshActionName}; }
    void doAction(const QString &actionName) override
    {
        if (actionName == LimitsFooterRow::refreshActionName)
            row()->tapLine();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // The cast holds because accessibleFactory makes this interface only for objects whose class
    // name is LimitsFooterRow.
    LimitsFooterRow *row() const { return static_cast<LimitsFooterRow *>(widget()); }
};

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    // The text must match the class name with its namespaces as Q_OBJECT records it; a renamed or
    // moved class would fall back to Qt's default interface. Null leaves other classes to other
    // factories.
    if (className == QLatin1String("ferrick::limits::LimitsFooterRow") && object && object->isWidgetType())
        return new LimitsFooterRowAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

void installAccessibleFactory()
{
    // A static local is initialised once, so the factory is registered a single time however many
    // rows are made.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

LimitsFooterButton::LimitsFooterButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setToolTip(LimitsFooterRow::ctaHelpText);
    setCursor(Qt::PointingHandCursor);
    setFont(LimitsFooterRow::font());
    // Tab stops on it; Return and Space press it, as the other buttons.
    design::DSKeyboardReach::makeReachable(this);
}

QSize LimitsFooterButton::sizeHint() const
{
    // Rounded up so the last glyph is not cut: a text 60.2 wide gives 61.
    return {int(std::ceil(LimitsFooterRow::textWidth(text()))), int(LimitsFooterRow::height)};
}

QColor LimitsFooterButton::ink() const
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const std::uint32_t accentText = env.accentHex(design::DSAccentRole::Text);
    if (design::LimitsCTA::usesAccent(accentText, env.theme))
        return env.accentColor(design::DSAccentRole::Text);
    return env.themeColor(design::DSColor::text);
}

void LimitsFooterButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    QColor color = ink();
    // With no frame to show a press, the text itself turns lighter while the button is down.
    if (isDown())
        color.setAlphaF(0.7);
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (design::DSKit::showsFocusRing(this)) {
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        design::DSKit::paintFocusRing(painter, design::dsClipPath(QRectF(rect()), env.styleTokens(), design::DSRadiusRole::Sm),
                                      env);
    }
}

void LimitsFooterButton::focusInEvent(QFocusEvent *event)
{
    design::DSKit::noteFocusIn(this, event);
    QAbstractButton::focusInEvent(event);
}

LimitsFooterRow::LimitsFooterRow(LimitsFormatter::Line line, std::function<void()> onTapLine,
                                 std::function<void()> onTapCTA, QWidget *parent)
    : QWidget(parent)
    , m_onTapLine(std::move(onTapLine))
    , m_onTapCTA(std::move(onTapCTA))
{
    // Registered before setLine gives the row its accessible name, so a screen reader's first
    // request already finds the row's own interface.
    installAccessibleFactory();
    // In this class font() is the static footer font, which hides QWidget::font(); likewise height
    // is the 12-point constant and not QWidget::height().
    setFont(font());
    setToolTip(helpText);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(int(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Comes last because it reads m_onTapCTA to decide whether there is a button.
    setLine(std::move(line));
}

void LimitsFooterRow::setLine(LimitsFormatter::Line line)
{
    m_line = std::move(line);
    if (accessibleName() != m_line.spoken)
        setAccessibleName(m_line.spoken);
    // The call to action: the same button while the line has one.
    QString cta;
    if (m_onTapCTA) {
        // The first action segment supplies the button's text; later ones would not show, since
        // paintEvent skips them all.
        for (const LimitsSegment &segment : m_line.segments) {
            if (segment.ink == LimitsInk::action) {
                cta = segment.text;
                break;
            }
        }
    }
    if (cta.isEmpty() && m_cta) {
        // Deleted at once, not through deleteLater, so a line without a call to action must not be
        // set from inside the button's own click. LimitsFooterView waits for the event loop before
        // rebuilding after a change.
        delete m_cta;
        m_cta = nullptr;
    } else if (!cta.isEmpty() && !m_cta) {
        m_cta = new LimitsFooterButton(cta, this);
        connect(m_cta, &QAbstractButton::clicked, this, [this] {
            if (m_onTapCTA)
                m_onTapCTA();
        });
        // A child added to a parent that is already visible stays hidden until shown.
        m_cta->show();
    } else if (m_cta && m_cta->text() != cta) {
        m_cta->setText(cta);
        // The accessible name was set explicitly, so it does not follow setText.
        m_cta->setAccessibleName(cta);
    }
    // Runs after the text is settled, because the position depends on both the segments' width and
    // the button's.
    placeCTA();
    updateGeometry();
    update();
}

LimitsFooterRow::~LimitsFooterRow() = default;

design::ThemeToken LimitsFooterRow::color(LimitsInk ink, bool hovering)
{
    switch (ink) {
    case LimitsInk::value:
    case LimitsInk::action:
        return design::DSColor::text;
    case LimitsInk::label:
        return hovering ? design::DSColor::text : design::DSColor::textSecondary;
    case LimitsInk::warning:
        return design::DSColor::warning;
    case LimitsInk::critical:
        return design::DSColor::danger;
    case LimitsInk::muted:
        return design::DSColor::textMuted;
    }
    // Reached only by a value outside the enumerators; without a default case the compiler can
    // warn when a new ink is not handled.
    return design::DSColor::text;
}

QFont LimitsFooterRow::font()
{
    // The style key is fixed, not taken from a widget's design scope, so the font can be had
    // without a row and its metrics kept in textWidth.
    QFont f = design::DSFontFactory::styled(design::DSFont::mono(10, design::DSWeight::regular), design::StyleKey::Ondrel)
                  .font;
    f.setStyleHint(QFont::Monospace);
    return f;
}

double LimitsFooterRow::textWidth(const QString &text)
{
    // Built at the first call and kept, so that call needs a running GUI application.
    // LimitsFooterView measures its candidate lines with this function too.
    static const QFontMetricsF metrics(font());
    return metrics.horizontalAdvance(text);
}

void LimitsFooterRow::tapLine()
{
    if (m_onTapLine)
        m_onTapLine();
}

double LimitsFooterRow::mainWidth() const
{
    double w = 0;
    for (const LimitsSegment &segment : m_line.segments) {
        if (segment.ink != LimitsInk::action)
            w += textWidth(segment.text);
    }
    return w;
}

QSize LimitsFooterRow::sizeHint() const
{
    return {int(std::ceil(leadingInset + mainWidth() + (m_cta ? m_cta->sizeHint().width() : 0))), int(height)};
}

void LimitsFooterRow::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    QPainter painter(this);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    // Centres the font's line height in the row: with a height of 14 and an ascent of 11, (12 -
    // 14) / 2 + 11 puts the baseline at 10.
    const double baseline = (height - metrics.height()) / 2 + metrics.ascent();
    double x = leadingInset;
    // Text ends at the button's left edge, so a long line is cut there and does not run beneath
    // the button.
    const double limit = m_cta ? m_cta->geometry().left() : double(width());
    for (const LimitsSegment &segment : m_line.segments) {
        if (segment.ink == LimitsInk::action)
            continue;
        if (x >= limit)
            break;
        painter.setPen(env.themeColor(color(segment.ink, m_hovering)));
        // One line only: a rung wider than the row is cut at its edge.
        painter.setClipRect(QRectF(0, 0, limit, height));
        painter.drawText(QPointF(x, baseline), segment.text);
        x += metrics.horizontalAdvance(segment.text);
    }
}

void LimitsFooterRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCTA();
}

void LimitsFooterRow::placeCTA()
{
    if (m_cta) {
        const int w = m_cta->sizeHint().width();
        // Right after the text, or against the right edge if that comes first. In a row 200 wide
        // with a button of 60, text of 100.3 gives min(117, 140) = 117, and text of 150 gives
        // min(166, 140) = 140. A row narrower than the button puts it at 0.
        const int x = std::min(int(std::ceil(leadingInset + mainWidth())), std::max(0, width() - w));
        m_cta->setGeometry(x, 0, w, int(height));
    }
}

void LimitsFooterRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the row cancels the click. The row is still used after tapLine, so the
    // callback must not delete it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tapLine();
    QWidget::mouseReleaseEvent(event);
}

void LimitsFooterRow::enterEvent(QEnterEvent *event)
{
    // Hovering changes only the label colour, so a repaint is enough and no layout is needed.
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void LimitsFooterRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace ferrick::limits
