#include "FerrickDesign/DSCard.h"

#include "FerrickDesign/DSFrameInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSShadow.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>
#include <QVBoxLayout>

namespace ferrick::design {

DSCard::DSCard(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(spacing);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    DSShadow::apply(this, DSShadowStyle::md);
}

DSCard::~DSCard() = default;

void DSCard::addWidget(QWidget *widget)
{
    m_layout->addWidget(widget, 0, Qt::AlignLeft);
}

bool DSCard::event(QEvent *event)
{
    if (DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange)
        DSShadow::apply(this, DSShadowStyle::md);
    return QWidget::event(event);
}

void DSCard::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    const StyleTokens &tokens = env.styleTokens();
    QPainter painter(this);
    const QRectF r = rect();
    // Children draw over this; the clip and frame line apply to the card's own face.
    DSRoundedRectangle(DSRadiusRole::Lg)
        .fill(env.themeColor(ThemeToken::Surface))
        .strokeBorder(DSFrameInk::color(env), DSFrameInk::width(tokens))
        .draw(painter, r, tokens);
}

} // namespace ferrick::design
