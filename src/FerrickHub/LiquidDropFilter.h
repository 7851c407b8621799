#pragma once

#include <QColor>
#include <QImage>

namespace ferrick::hub {

/// The liquid look of a dragged drop: shapes drawn in opaque black are blurred
/// and then thresholded, so that nearby shapes melt into one smooth outline.
/// QPainter has no such filter; this is a small one of our own.
namespace LiquidDropFilter {
/// A box blur of the alpha channel, three passes (close to a Gaussian of
/// standard deviation `sigma`), then every pixel whose alpha reaches half
/// becomes `colour` at full opacity and every other one transparent.
/// `image` must be ARGB32 premultiplied; the result has the same size.
QImage apply(const QImage &image, double sigma, QColor colour);
} // namespace LiquidDropFilter

} // namespace ferrick::hub
