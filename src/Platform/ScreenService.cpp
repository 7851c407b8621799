#include "Platform/ScreenService.h"

#include <cmath>

namespace ferrick::platform {

namespace SimulatedNotchConfig {

QList<std::pair<QString, SimulatedNotch>> parse(const QString &text, QStringList *rejected)
{
    QList<std::pair<QString, SimulatedNotch>> entries;
    const auto parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &rawPart : parts) {
        const QString part = rawPart.trimmed();
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        bool ok = eq > 0;
        SimulatedNotch notch;
        QString name;
        if (ok) {
            name = part.left(eq).trimmed();
            const QString value = part.mid(eq + 1).trimmed();
            const auto sizes = value.split(QLatin1Char('x'));
            ok = !name.isEmpty() && (sizes.size() == 1 || sizes.size() == 2);
            if (ok) {
                notch.inset = sizes[0].toDouble(&ok);
                ok = ok && std::isfinite(notch.inset) && notch.inset <= 200;
            }
            if (ok && sizes.size() == 2) {
                notch.width = sizes[1].toDouble(&ok);
                ok = ok && std::isfinite(notch.width) && notch.width > 0 && notch.width <= 10000;
            }
        }
        if (!ok) {
            if (rejected)
                rejected->append(part);
            continue;
        }
        entries.append({name, notch});
    }
    return entries;
}

std::optional<SimulatedNotch> lookup(const QList<std::pair<QString, SimulatedNotch>> &entries,
                                     const QString &outputName)
{
    std::optional<SimulatedNotch> wildcard;
    for (const auto &[name, notch] : entries) {
        if (name == outputName)
            return notch.inset > 0 ? std::optional(notch) : std::nullopt;
        if (name == QLatin1String("*"))
            wildcard = notch;
    }
    if (wildcard && wildcard->inset > 0)
        return wildcard;
    return std::nullopt;
}

void apply(ScreenInfo &screen, const SimulatedNotch &notch)
{
    if (notch.inset <= 0)
        return;
    const core::Rect &f = screen.frame;
    const double width = std::min(notch.width, f.width());
    const double left = f.minX() + (f.width() - width) / 2;
    const double top = f.maxY() - notch.inset;
    screen.safeAreaTop = notch.inset;
    screen.auxiliaryTopLeftArea = core::Rect{{f.minX(), top}, {left - f.minX(), notch.inset}};
    screen.auxiliaryTopRightArea = core::Rect{{left + width, top}, {f.maxX() - (left + width), notch.inset}};
}

} // namespace SimulatedNotchConfig

namespace ScreenCoordinates {

core::Rect fromQt(double x, double y, double width, double height, const core::Rect &primary)
{
    return {{x - primary.minX(), primary.minY() + primary.height() - (y + height)}, {width, height}};
}

core::Rect toQt(const core::Rect &rect, const core::Rect &primary)
{
    return {{rect.minX() + primary.minX(), primary.minY() + primary.height() - rect.maxY()}, rect.size};
}

core::Point pointFromQt(double x, double y, const core::Rect &primary)
{
    return {x - primary.minX(), primary.minY() + primary.height() - y};
}

} // namespace ScreenCoordinates

} // namespace ferrick::platform
