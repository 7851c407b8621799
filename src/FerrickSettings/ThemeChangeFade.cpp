/*
 * Covers a window with a still picture of itself and fades that picture out, so the caller can
 * restyle the window beneath it. begin() must run before the restyling, since it grabs the window
 * at once; the event loop then drives the animation and deletes the overlay.
 */
#include "FerrickSettings/ThemeChangeFade.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

namespace ferrick::settings::ThemeChangeFade {

bool begin(QWidget *widget, bool reduceMotion)
{
    if (reduceMotion || !widget || !widget->isVisible())
        return false;
    QWidget *window = widget->window();
    // A fade already running keeps its picture of the first theme.
    if (window->findChild<QLabel *>(QLatin1String(overlayName), Qt::FindDirectChildrenOnly))
        return false;
    const QPixmap before = window->grab();
    if (before.isNull())
        return false;
    auto *overlay = new QLabel(window);
    overlay->setObjectName(QLatin1String(overlayName));
    // Clicks reach the controls below during the fade.
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setPixmap(before);
    overlay->setGeometry(window->rect());
    auto *opacity = new QGraphicsOpacityEffect(overlay);
    opacity->setOpacity(1.0);
    overlay->setGraphicsEffect(opacity);
    overlay->show();
    overlay->raise();
    // The effect and the animation are children of the overlay, so its deleteLater() at the end
    // frees all three.
    auto *animation = new QPropertyAnimation(opacity, "opacity", overlay);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    QObject::connect(animation, &QPropertyAnimation::finished, overlay, &QObject::deleteLater);
    animation->start();
    return true;
}

} // namespace ferrick::settings::ThemeChangeFade
