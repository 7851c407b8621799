#pragma once

#include <QByteArray>

#include <optional>

namespace ferrick::clipboard {

/// Image thumbnails, sizes and PNG conversion through Qt's image readers.
/// Stateless; safe on any thread (no display needed).
namespace ImageThumbnailer {

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize &, const PixelSize &) = default;
};

/// PNG bytes of the image scaled so that its longer side is at most
/// `maxDimension` pixels (fraction dropped), never enlarged, with the image's
/// orientation applied. The image is decoded at the target size where the
/// format allows it. None when the bytes are not a readable image.
std::optional<QByteArray> thumbnail(const QByteArray &imageData, double maxDimension);
/// The stored pixel size; none when unreadable or not positive.
std::optional<PixelSize> pixelSize(const QByteArray &imageData);
/// PNG data unchanged; other images re-encoded as PNG at full size; none when unreadable.
std::optional<QByteArray> pngData(const QByteArray &imageData);

} // namespace ImageThumbnailer

/// A thumbnail of a file's icon from the freedesktop icon theme for its type.
namespace FileIconThumbnailer {

/// PNG bytes of the file's type icon scaled as ImageThumbnailer::thumbnail does;
/// for an image file, the image itself. None when no icon can be found.
std::optional<QByteArray> thumbnail(const QString &path, double maxDimension);

} // namespace FileIconThumbnailer

} // namespace ferrick::clipboard
