#include "FerrickDesign/DSMotion.h"

#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ferrick::design {

void DSMotion::animateTo(QVariantAnimation &animation, const QVariant &to, bool reduceMotion, const QWidget *watched)
{
    const QVariant from = animation.currentValue().isValid() ? animation.currentValue() : to;
    animation.stop();
    if (reduceMotion || (watched && !watched->isVisible()) || from == to) {
        animation.setStartValue(to);
        animation.setEndValue(to);
        // A stopped animation still computes and reports its value for a time set on it.
        animation.setCurrentTime(animation.duration());
        return;
    }
    animation.setStartValue(from);
    animation.setEndValue(to);
    animation.start();
}

double DSMotion::springProgress(double elapsedSeconds)
{
    if (elapsedSeconds <= 0)
        return 0;
    if (elapsedSeconds >= springSeconds)
        return 1;
    // x(t) = 1 - (1 + ωt)·e^(-ωt) with ω = 2π / response.
    const double omegaT = 2 * std::numbers::pi / 0.3 * elapsedSeconds;
    return 1 - (1 + omegaT) * std::exp(-omegaT);
}

double DSMotion::easeOut(double t)
{
    const double u = 1 - std::clamp(t, 0.0, 1.0);
    return 1 - u * u * u;
}

} // namespace ferrick::design
