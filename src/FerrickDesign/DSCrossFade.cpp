/*
 * Freezes the look of a widget in a pixmap and shows it in a child widget laid over the host,
 * whose opacity an animation takes from 1 to 0. begin() takes the picture, then makes, shows and
 * starts the overlay; the overlay owns the animation, repaints at each step and removes itself at
 * the end. The caller changes the host's content after begin() returns, since the picture must
 * hold the old look.
 */
#include "FerrickDesign/DSCrossFade.h"

#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

namespace ferrick::design {

namespace {

/// The picture, drawn at the fade's opacity; takes no clicks.
class CrossFadeOverlay final : public QWidget
{
public:
    CrossFadeOverlay(QWidget *host, QPixmap picture, int durationMs)
        : QWidget(host)
        , m_picture(std::move(picture))
        , m_fade(new QVariantAnimation(this))
    {
        setObjectName(QLatin1String(DSCrossFade::overlayName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(host->rect());
        m_fade->setDuration(durationMs);
        m_fade->setEasingCurve(QEasingCurve::OutCubic);
        m_fade->setStartValue(1.0);
        m_fade->setEndValue(0.0);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // Deletion is deferred because this runs inside a signal of the animation, which the
        // overlay owns. Hiding first makes begin() treat the fade as over, even before the overlay
        // is gone.
        connect(m_fade, &QVariantAnimation::finished, this, [this] {
            hide();
            deleteLater();
        });
    }
    QVariantAnimation *fade() const { return m_fade; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_fade->currentValue().toDouble());
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    QVariantAnimation *m_fade;
};

} // namespace

QVariantAnimation *DSCrossFade::begin(QWidget *host, int durationMs, bool reduceMotion)
{
    if (reduceMotion || !host || !host->isVisible())
        return nullptr;
    if (auto *running = host->findChild<CrossFadeOverlay *>(QLatin1String(overlayName), Qt::FindDirectChildrenOnly);
        running && running->isVisible())
        return nullptr;
    // A host of zero size gives a null picture, which leaves nothing to fade.
    QPixmap picture = host->grab();
    if (picture.isNull())
        return nullptr;
    auto *overlay = new CrossFadeOverlay(host, std::move(picture), durationMs);
    // A child added to a visible parent stays hidden until it is shown.
    overlay->show();
    overlay->raise();
    overlay->fade()->start();
    // The animation dies with its overlay, so the pointer must not be used once the fade has
    // finished and control is back in the event loop.
    return overlay->fade();
}

} // namespace ferrick::design
