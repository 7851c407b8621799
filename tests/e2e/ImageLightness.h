#pragma once

#include <QColor>
#include <QImage>

namespace ferrick::e2e {

/// The mean lightness (0 … 255) of `image`; -1 for an empty one.
inline int meanLightness(const QImage &image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return -1;
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightness();
    return int(sum / (qint64(image.width()) * image.height()));
}

} // namespace ferrick::e2e
