/*
 * Provides the pieces the welcome pages are put together from: wrapped text, headings, symbols, a
 * busy spinner, the card surface and bare rows and columns. The painted pieces ask DesignScope for
 * the environment in each paint, so an update() is enough to pick up new colours. The heading
 * instead copies its look into its own palette and has to apply it again when its surroundings
 * change. Accessibility is split the same way: headings are announced, while symbols and the
 * spinner are hidden.
 */
#include "FerrickWelcomeViews/WelcomeWidgets.h"

#include "FerrickWelcomeViews/WelcomeSymbolCache.h"

#include "FerrickDesign/DSAccentRole.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSPlate.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignScope.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QPainter>

#include <cmath>

namespace ferrick::welcome {

using design::ThemeToken;

namespace {

// Only the primary and secondary text tokens map to an ink of their own. Any other token starts
// with the primary ink, and welcomeText then sets its real colour with setThemeColor, so a token
// given a case here must also join the condition there.
design::DSInkRole inkFor(ThemeToken color)
{
    switch (color) {
    case ThemeToken::Text:
        return design::DSInkRole::Text;
    case ThemeToken::Text2:
        return design::DSInkRole::Secondary;
    default:
        return design::DSInkRole::Text;
    }
}

} // namespace

void clearLayout(QBoxLayout *layout)
{
    // takeAt(0) moves the next item to the front and returns null once the layout is empty, which
    // ends the loop.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        else if (QLayout *inner = item->layout())
            delete inner;
        delete item;
    }
}

double welcomeSymbolSide(double fontSize)
{
    // Rounded to whole points so that the symbol's square stays even: 13 becomes 14.95 and so 15,
    // 11 becomes 12.65 and so 13.
    return std::round(fontSize * 1.15);
}

settings::SettingsLabel *welcomeText(const QString &text, const design::DSFontSpec &font, ThemeToken color,
                                     QWidget *parent)
{
    auto *label = new settings::SettingsLabel(text, font, inkFor(color), false, parent);
    // Inside a button a widget would take the button's text role, which the
    // label does not colour.
    label->setForegroundRole(QPalette::WindowText);
    if (color != ThemeToken::Text && color != ThemeToken::Text2)
        label->setThemeColor(color);
    return label;
}

settings::SettingsLabel *welcomeText(const QString &text, double size, int weight, ThemeToken color, QWidget *parent)
{
    return welcomeText(text, design::DSFont::text(size, weight), color, parent);
}

// MARK: heading

WelcomeHeading::WelcomeHeading(const QString &text, QWidget *parent)
    : design::DSLabel(parent)
{
    setObjectName(QStringLiteral("WelcomeHeading"));
    setWordWrap(true);
    // Characters that look like markup are shown as they are instead of being interpreted.
    setTextFormat(Qt::PlainText);
    setForegroundRole(QPalette::WindowText);
    applyDesign();
    // Role first, text after: the platform's label interface, once made for
    // a label with text, would keep the label role.
    design::DSKit::setAccessibleValue(this, QAccessible::Heading, QString());
    setText(text);
    setAccessibleName(text);
}

WelcomeHeading::~WelcomeHeading() = default;

bool WelcomeHeading::event(QEvent *event)
{
    // The look is refreshed before the base class handles the event, so a first show already uses
    // the current design. A new parent counts too, because the environment is looked up from the
    // widget's place in the tree.
    if (design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange
        || event->type() == QEvent::Polish || event->type() == QEvent::Show)
        applyDesign();
    return design::DSLabel::event(event);
}

void WelcomeHeading::applyDesign()
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    design::applyLabelLook(this, design::DSFont::title, design::ThemeToken::Text, env);
    // Read after applyLabelLook, so whatever that call left in the palette is kept. Only
    // WindowText is replaced, the role the constructor chose for the foreground.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, design::DSInk::color(design::DSInkRole::Text, env));
    setPalette(p);
}

void WelcomeHeading::announce()
{
    // Counts calls, whether or not an assistive technology is listening. The event can live on the
    // stack because updateAccessibility is done with it on return, and keyboard focus does not
    // move.
    ++m_announcements;
    QAccessibleEvent event(this, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

// MARK: symbol

WelcomeSymbol::WelcomeSymbol(const QString &name, double pointSize, ThemeToken color, int frameWidth,
                             QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_side(welcomeSymbolSide(pointSize))
    , m_color(color)
    , m_frameWidth(frameWidth)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    design::DSKit::setAccessibilityHidden(this, true);
}

WelcomeSymbol::~WelcomeSymbol() = default;

WelcomeSymbol *WelcomeSymbol::accent(const QString &name, double pointSize, int frameWidth, QWidget *parent)
{
    // The Text token only fills the constructor's parameter: with m_accent set, paintEvent takes
    // the accent colour and never reads m_color.
    auto *symbol = new WelcomeSymbol(name, pointSize, ThemeToken::Text, frameWidth, parent);
    symbol->m_accent = true;
    return symbol;
}

QSize WelcomeSymbol::sizeHint() const
{
    const int side = int(std::ceil(m_side));
    // A frame narrower than the symbol is ignored. With a side of 15, a frame of 20 gives 20 × 15
    // and a frame of 0 gives 15 × 15.
    return {std::max(side, m_frameWidth), side};
}

void WelcomeSymbol::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const QColor color = m_accent ? env.accentColor(design::DSAccentRole::Text) : env.themeColor(m_color);
    const QRectF square(width() / 2.0 - m_side / 2, height() / 2.0 - m_side / 2, m_side, m_side);
    WelcomeSymbolCache::paint(painter, square, m_name, color);
}

// MARK: spinner

WelcomeSpinner::WelcomeSpinner(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    design::DSKit::setAccessibilityHidden(this, true);
    // Integer division gives 83 ms a step, so a full turn takes 996 ms.
    m_timer.setInterval(1000 / 12);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

WelcomeSpinner::~WelcomeSpinner() = default;

void WelcomeSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Started here and stopped in hideEvent, so a hidden spinner causes no wakeups. m_step is
    // kept, and the turn resumes where it stopped.
    m_timer.start();
}

void WelcomeSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void WelcomeSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = design::DesignScope::environment(this).themeColor(design::DSColor::textSecondary);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
        QColor spoke = ink;
        // Steps since spoke i was the bright one; adding 12 keeps the remainder from going
        // negative. With m_step at 2, spoke 2 has age 0 and full alpha, spoke 1 has age 1 and
        // about 0.92, and spoke 3 has age 11, where 0.08 is raised to the floor of 0.2.
        const int age = (m_step - i + 12) % 12;
        spoke.setAlphaF(float(std::max(0.2, 1.0 - age / 12.0)));
        painter.setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(i * 30.0);
        // Runs from 6 to 3.5 points above the centre; the round cap adds 0.8, which still fits the
        // half side of 7.
        painter.drawLine(QPointF(0, -side / 2.0 + 1), QPointF(0, -side / 4.0));
        painter.restore();
    }
}

// MARK: plate

WelcomePlate::WelcomePlate(QBoxLayout *layout, int inset, QWidget *parent)
    : QWidget(parent)
    , m_layout(layout)
{
    // The plate takes ownership of the layout here, so m_layout is a plain pointer that is never
    // deleted by hand.
    setLayout(layout);
    layout->setContentsMargins(inset, inset, inset, inset);
}

WelcomePlate::~WelcomePlate() = default;

void WelcomePlate::setOutlined(bool outlined)
{
    if (m_outlined == outlined)
        return;
    m_outlined = outlined;
    update();
}

void WelcomePlate::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void WelcomePlate::setFocusRingOwner(const QWidget *owner)
{
    // Only the pointer is stored, so the owner must stay alive while the plate can paint, or be
    // replaced with null, which turns the ring off.
    m_ringOwner = owner;
    update();
}

void WelcomePlate::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const QRectF r(rect());
    // The border is left out when outlined, as the thicker outline below takes its place. The ring
    // comes last so that nothing covers it.
    const design::DSPlate plate = design::DSPlate::scaled(m_cornerRadius, 1, !m_outlined);
    plate.paintBackground(painter, r, env);
    if (m_outlined)
        design::DSRoundedRectangle::scaled(m_cornerRadius)
            .strokeBorder(env.themeColor(design::DSColor::text), 1.5)
            .draw(painter, r, env.styleTokens());
    else
        plate.paintOverlay(painter, r, env);
    if (m_ringOwner && design::DSKit::showsFocusRing(m_ringOwner)) {
        // Inside the selected card's outline, so both show.
        const double inset = m_outlined ? 1.5 : 0;
        design::DSKit::paintFocusRing(
            painter, design::dsClipPathScaled(r.adjusted(inset, inset, -inset, -inset), env.styleTokens(), m_cornerRadius),
            env);
    }
}

QBoxLayout *welcomeRow(int spacing)
{
    auto *row = new QHBoxLayout;
    // Rows and columns are nested, and the style's default margins would add up at each level. A
    // plate sets its own inset afterwards.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

QBoxLayout *welcomeColumn(int spacing)
{
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->setAlignment(Qt::AlignTop);
    return column;
}

} // namespace ferrick::welcome
