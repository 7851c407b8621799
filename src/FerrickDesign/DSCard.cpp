#include "FerrickDesign/DSCard.h"

#include "FerrickDesign/DSFrameInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSShadow.h"
#include "FerrickDesign/DesignScope.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

namespace ferrick::design {

namespace {

/// The card's face: the surface colour in the card's shape. Its content sits
/// on it.
class CardFace final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DesignEnvironment env = DesignScope::environment(this);
        QPainter painter(this);
        DSRoundedRectangle(DSRadiusRole::Lg).fill(env.themeColor(ThemeToken::Surface)).draw(painter, rect(),
                                                                                              env.styleTokens());
    }
};

/// Draws the face and everything on it through the card's shape (with
/// anti-aliased edges), then the frame line over it. Widgets cannot clip
/// their children to a path; an effect sees them all as one picture.
class CardClipEffect final : public QGraphicsEffect
{
public:
    explicit CardClipEffect(QWidget *face)
        : QGraphicsEffect(face)
        , m_face(face)
    {
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull())
            return;
        const DesignEnvironment env = DesignScope::environment(m_face);
        const StyleTokens &tokens = env.styleTokens();
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);

        // The picture keeps only what lies inside the shape.
        QImage clipped(source.size(), QImage::Format_ARGB32_Premultiplied);
        clipped.setDevicePixelRatio(source.devicePixelRatio());
        clipped.fill(Qt::transparent);
        {
            QPainter p(&clipped);
            p.setRenderHint(QPainter::Antialiasing, true);
            QPainterPath shape = dsClipPath(bounds.translated(-offset), tokens, DSRadiusRole::Lg);
            shape.setFillRule(Qt::WindingFill);
            p.fillPath(shape, Qt::black);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.drawPixmap(0, 0, source);
        }
        painter->drawImage(QPointF(offset), clipped);

        DSRoundedRectangle(DSRadiusRole::Lg)
            .strokeBorder(DSFrameInk::color(env), DSFrameInk::width(tokens))
            .draw(*painter, bounds, tokens);
    }

private:
    QWidget *m_face;
};

} // namespace

DSCard::DSCard(QWidget *parent)
    : QWidget(parent)
    , m_face(new CardFace(this))
    , m_layout(new QVBoxLayout(m_face))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_face);
    m_face->setGraphicsEffect(new CardClipEffect(m_face));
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

void DSCard::resizeEvent(QResizeEvent *event)
{
    // The face always covers the card, also before the layout first runs.
    m_face->setGeometry(rect());
    QWidget::resizeEvent(event);
}

bool DSCard::event(QEvent *event)
{
    if (DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange) {
        DSShadow::apply(this, DSShadowStyle::md);
        m_face->update();
    }
    return QWidget::event(event);
}

} // namespace ferrick::design
