/*
 * Scales image bytes to PNG thumbnails, reads pixel sizes and converts to PNG, and finds a picture
 * for a file on disk. The file version tries the file's own image first and then theme icons by
 * name, passing the bytes it loads through the same image scaling. Unreadable input comes out as
 * none, which the file version uses to move on to its next choice.
 */
#include "FerrickClipboard/ImageThumbnailer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <cmath>

namespace ferrick::clipboard {

namespace {

std::optional<QByteArray> encodePng(const QImage &image)
{
    // A failed decode arrives as a null image, so callers can pass reader.read() straight in.
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<QByteArray> ImageThumbnailer::thumbnail(const QByteArray &imageData, double maxDimension)
{
    // NaN and infinity are rejected before the conversion to int, which is undefined for them.
    if (!std::isfinite(maxDimension) || maxDimension < 1)
        return std::nullopt;
    // The upper bound keeps the value within int; 99.9 becomes 99.
    const int limit = int(std::min(maxDimension, 1.0e6));
    QBuffer buffer;
    buffer.setData(imageData);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Qt takes the size from the header where the format has one, so no pixels are decoded yet.
    QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1) {
        // No size in the header: decode, then scale.
        QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        // The decoded image is already turned to its orientation here, and scaling into a square
        // box bounds the longer side either way.
        if (std::max(image.width(), image.height()) > limit)
            image = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return encodePng(image);
    }
    // The orientation transform swaps width and height for quarter turns; the
    // scaled size is asked for in stored orientation, so the longer side is the same.
    const int longer = std::max(size.width(), size.height());
    // Smaller images skip this and are decoded at their own size.
    if (longer > limit) {
        const double scale = double(limit) / double(longer);
        // With a limit of 256, 4000 by 3000 has scale 0.064 and becomes 256 by 192. A 4000 by 5
        // strip would round to a height of 0, so each side is held at 1 or more.
        reader.setScaledSize(QSize(std::max(1, int(std::lround(size.width() * scale))),
                                   std::max(1, int(std::lround(size.height() * scale)))));
    }
    return encodePng(reader.read());
}

std::optional<ImageThumbnailer::PixelSize> ImageThumbnailer::pixelSize(const QByteArray &imageData)
{
    QBuffer buffer;
    buffer.setData(imageData);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    // Decodes the pixels only when the header gives no size. A failed decode has size 0 by 0 and
    // is caught by the check below.
    if (!size.isValid()) {
        const QImage image = reader.read();
        size = image.size();
    }
    if (size.width() < 1 || size.height() < 1)
        return std::nullopt;
    return PixelSize{size.width(), size.height()};
}

std::optional<QByteArray> ImageThumbnailer::pngData(const QByteArray &imageData)
{
    // The first four bytes decide alone; nothing is decoded on this path.
    if (imageData.size() >= 4 && imageData.startsWith("\x89PNG"))
        return imageData;
    QBuffer buffer;
    buffer.setData(imageData);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return encodePng(reader.read());
}

namespace {

// The icon file for an icon name in the usual freedesktop theme folders,
// largest raster size first, scalable last.
QString findIcon(const QString &name)
{
    QStringList bases = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                  QStandardPaths::LocateDirectory);
    // Searched last, after the folders found through the standard data locations.
    bases.append(QStringLiteral("/usr/share/icons"));
    const QStringList themes{QStringLiteral("hicolor"), QStringLiteral("Adwaita"), QStringLiteral("breeze")};
    const QStringList sizes{QStringLiteral("256x256"), QStringLiteral("128x128"), QStringLiteral("96x96"),
                            QStringLiteral("64x64"), QStringLiteral("48x48"), QStringLiteral("scalable")};
    const QStringList contexts{QStringLiteral("mimetypes"), QStringLiteral("places")};
    // The outer loops outrank the inner ones: within one base, a 48x48 hicolor icon is taken
    // before a 256x256 Adwaita one. A name that is not found costs 72 file checks per base.
    for (const auto &base : bases)
        for (const auto &theme : themes)
            for (const auto &size : sizes)
                for (const auto &context : contexts)
                    for (const auto *suffix : {".png", ".svg"}) {
                        const QString path = QStringLiteral("%1/%2/%3/%4/%5%6").arg(base, theme, size, context, name, QLatin1String(suffix));
                        if (QFileInfo::exists(path))
                            return path;
                    }
    return {};
}

} // namespace

std::optional<QByteArray> FileIconThumbnailer::thumbnail(const QString &path, double maxDimension)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    // The image is loaded whole into memory, hence the limit of 25 MiB. A larger file, or one that
    // cannot be decoded, falls through to its type icon.
    if (info.isFile() && type.name().startsWith(QLatin1String("image/")) && info.size() <= 25 * 1024 * 1024) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            if (auto thumb = ImageThumbnailer::thumbnail(file.readAll(), maxDimension))
                return thumb;
    }
    // Goes from the most specific name to the most general; for a directory, "folder" is put in
    // front.
    QStringList names{type.iconName(), type.genericIconName()};
    if (info.isDir())
        names.prepend(QStringLiteral("folder"));
    names.append(QStringLiteral("text-x-generic"));
    names.append(QStringLiteral("application-x-generic"));
    // findIcon gives one path per name, so an icon that cannot be decoded leads to the next name,
    // not to the same name in another theme.
    for (const auto &name : names) {
        const QString iconPath = findIcon(name);
        if (iconPath.isEmpty())
            continue;
        QFile file(iconPath);
        if (file.open(QIODevice::ReadOnly))
            if (auto thumb = ImageThumbnailer::thumbnail(file.readAll(), maxDimension))
                return thumb;
    }
    return std::nullopt;
}

} // namespace ferrick::clipboard
