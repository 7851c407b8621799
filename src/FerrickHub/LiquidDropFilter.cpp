/*
 * Turns the alpha channel of an image into a silhouette of one colour whose nearby parts flow
 * together. The alpha is copied into a plane of floats, blurred in place by alternating row and
 * column passes, and then cut at one half. Only alpha is read, so the source's own colours never
 * reach the result. No state outlives a call.
 */
#include "FerrickHub/LiquidDropFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ferrick::hub::LiquidDropFilter {

namespace {

/// One box blur pass of radius `r` along rows (horizontal) or columns.
void boxPass(std::vector<float> &alpha, int width, int height, int r, bool horizontal)
{
    if (r <= 0)
        return;
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    std::vector<float> line(static_cast<std::size_t>(length));
    const float scale = 1.0f / float(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> float & {
            return horizontal ? alpha[std::size_t(l * width + i)] : alpha[std::size_t(i * width + l)];
        };
        // The samples are copied first because the loop below overwrites them while later sums
        // still need the unblurred values.
        for (int i = 0; i < length; ++i)
            line[std::size_t(i)] = at(i);
        // The sum slides along the line, dropping one sample and adding one per step, so the cost
        // per pixel does not grow with `r`. Samples beyond the ends count as 0 while the divisor
        // stays 2r + 1, so shapes fade at the border: an opaque line with r = 1 yields 2/3 at its
        // first pixel.
        float sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? line[std::size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = sum * scale;
            const int out = i - r;
            const int in = i + r + 1;
            if (out >= 0)
                sum -= line[std::size_t(out)];
            if (in < length)
                sum += line[std::size_t(in)];
        }
    }
}

} // namespace

QImage apply(const QImage &source, double sigma, QColor colour)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    if (width == 0 || height == 0)
        return result;
    std::vector<float> alpha(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[std::size_t(y * width + x)] = float(qAlpha(row[x])) / 255.0f;
    }
    // Three box passes of width w approximate a Gaussian: sigma² = 3 (w² − 1) / 12.
    const int r = std::max(0, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    // A sigma of 2 gives (√17 − 1) / 2 ≈ 1.56, so r = 2 and a box five pixels wide. Below a sigma
    // of about 0.87 the radius rounds to 0, the passes return at once and only the threshold acts.
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(alpha, width, height, r, true);
        boxPass(alpha, width, height, r, false);
    }
    // An opaque pixel has the same value premultiplied or not, so this can be written straight
    // into the premultiplied result.
    const QRgb fill = colour.rgb() | 0xFF000000u;
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x)
            if (alpha[std::size_t(y * width + x)] >= 0.5f)
                row[x] = fill;
    }
    return result;
}

} // namespace ferrick::hub::LiquidDropFilter
