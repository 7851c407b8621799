/*
 * Implements a button that paints only a hover wash and a focus ring, while a child widget in its
 * layout draws the label on top. Enter and leave events set the hover flag and ask for a repaint,
 * and painting reads the flag with the environment found for the widget. The wash, the ring and
 * the click area share one corner radius, so a change to it must reach all three.
 */
#include "FerrickDesign/DSTextButton.h"

#include "FerrickDesign/DSHex.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignScope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace ferrick::design {

double DSTextButtonMetrics::targetHeight(DSTextButtonSize size)
{
    return size == DSTextButtonSize::Footer ? 28 : 24;
}

DSTextButtonFill DSTextButtonFill::hover(bool isMenuHouse, const ThemePalette &theme)
{
    return isMenuHouse ? systemWash() : token(theme.raised);
}

// A token gives its own palette colour. The system wash is resolved against the dark scheme
// whatever scheme is in use, then thinned to 8 % alpha.
QColor DSTextButtonFill::color() const
{
    if (const auto *t = std::get_if<Token>(&value))
        return DSHex::color(t->hex);
    QColor wash = DSInk::systemColor(DSInkRole::Text, ColorScheme::Dark);
    wash.setAlphaF(0.08f);
    return wash;
}

void DSTextButtonFace::paint(QPainter &painter, const QRectF &rect, bool isHovering,
                             const DesignEnvironment &environment)
{
    if (!isHovering)
        return;
    DSRoundedRectangle::scaled(DSTextButtonMetrics::cornerRadius)
        .fill(DSTextButtonFill::hover(environment.menuHouse, environment.theme).color())
        .draw(painter, rect, environment.styleTokens());
}

DSTextButton::DSTextButton(DSTextButtonSize size, QWidget *label, QWidget *parent)
    : QAbstractButton(parent)
    , m_size(size)
    , m_label(label)
    , m_layout(new QHBoxLayout(this))
{
    const int inset = int(DSTextButtonMetrics::horizontalInset);
    m_layout->setContentsMargins(inset, 0, inset, 0);
    m_layout->addWidget(label, 0, Qt::AlignCenter);
    // A label made without a parent starts hidden; it shows with the button.
    label->setVisible(true);
    // The label is drawn, not clicked: the whole face is the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside a button a child takes the button's background role and so
    // writes in the button's text colour, which no label sets. The window
    // role makes the label and everything in it write in their own text colour.
    label->setBackgroundRole(QPalette::Window);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Delegates with a fresh QLabel, which is why the cast of m_label below is valid. The label shows
// the text as adapted to the font, while the button keeps the original string as its text and
// accessible name. That text is not painted, since paintEvent leaves it to the label.
DSTextButton::DSTextButton(DSTextButtonSize size, const QString &text, const DSStyledFont &font, const QColor &color,
                           QWidget *parent)
    : DSTextButton(size, new QLabel(DSKit::displayText(text, font)), parent)
{
    auto *label = static_cast<QLabel *>(m_label);
    label->setFont(font.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    setText(text);
    setAccessibleName(text);
}

DSTextButton::~DSTextButton() = default;

// A 40 × 16 label in a Row button gives 56 × 24: 8 points are added on either side and the height
// is raised to the minimum. A label taller than the minimum sets the height itself.
QSize DSTextButton::sizeHint() const
{
    const QSize label = m_label->sizeHint();
    const int inset = int(DSTextButtonMetrics::horizontalInset);
    return {label.width() + 2 * inset,
            std::max(label.height(), int(DSTextButtonMetrics::targetHeight(m_size)))};
}

// Clicks in the cut-off corners miss, as the test uses the same scaled shape as the painting.
bool DSTextButton::hitButton(const QPoint &pos) const
{
    return dsContentShapeScaledContains(rect(), DesignScope::environment(this).styleTokens(),
                                        DSTextButtonMetrics::cornerRadius, pos);
}

// Hover follows the widget's rectangle, not the rounded shape of hitButton, so the wash also shows
// while the pointer is in a corner that doesn't take clicks.
void DSTextButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DSTextButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void DSTextButton::focusInEvent(QFocusEvent *event)
{
    DSKit::noteFocusIn(this, event);
    QAbstractButton::focusInEvent(event);
}

// Child widgets paint after their parent, so the label lands above both the wash and the ring.
void DSTextButton::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    QPainter painter(this);
    DSTextButtonFace::paint(painter, rect(), m_hovering, env);
    if (DSKit::showsFocusRing(this))
        DSKit::paintFocusRing(painter, dsClipPathScaled(rect(), env.styleTokens(), DSTextButtonMetrics::cornerRadius),
                              env);
}

} // namespace ferrick::design
