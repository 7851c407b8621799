// The HEIF module: libheif reads the pictures. Built as a module of its own so
// that the program does not load libheif and its codecs at start.
#include "FerrickShelf/HeifDecoding.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <libheif/heif.h>

#include <memory>
#include <type_traits>

namespace ferrick::shelf::HeifDecoding {

namespace {

// Deleters for unique_ptr, so that an early return below still frees what libheif has handed out.
struct ContextFree {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image *image) const { heif_image_release(image); }
};

} // namespace

bool isHeif(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Twelve bytes hold the box size, the "ftyp" mark and the major brand, four bytes each. A
    // shorter file cannot reach yes_supported, so the answer for it is false.
    const QByteArray head = file.read(12);
    return heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(head.size()))
        == heif_filetype_yes_supported;
}

namespace {

/// The file's primary picture, read as far as its header; none when it is no HEIF file.
struct Primary {
    // Members are destroyed in reverse order, so the handle is released before its context; keep
    // the context first.
    std::unique_ptr<heif_context, ContextFree> context;
    std::unique_ptr<heif_image_handle, HandleRelease> handle;
};
std::optional<Primary> primary(const QString &path)
{
    Primary found{std::unique_ptr<heif_context, ContextFree>(heif_context_alloc()), nullptr};
    if (!found.context
        || heif_context_read_from_file(found.context.get(), QFile::encodeName(path).constData(), nullptr).code
            != heif_error_Ok)
        return std::nullopt;
    // A raw out parameter, taken over by the unique_ptr only after the call succeeds.
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(found.context.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    found.handle.reset(rawHandle);
    return found;
}

} // namespace

std::optional<QSize> pictureSize(const QString &path)
{
    const std::optional<Primary> picture = primary(path);
    if (!picture)
        return std::nullopt;
    const int width = heif_image_handle_get_width(picture->handle.get());
    const int height = heif_image_handle_get_height(picture->handle.get());
    if (width < 1 || height < 1)
        return std::nullopt;
    return QSize(width, height);
}

std::optional<QImage> readUpright(const QString &path)
{
    std::optional<Primary> picture = primary(path);
    if (!picture)
        return std::nullopt;
    const std::unique_ptr<heif_image_handle, HandleRelease> &handle = picture->handle;

    // Measured before decoding, so a picture too large for memory is refused
    // without being unpacked.
    const qint64 width = heif_image_handle_get_width(handle.get());
    const qint64 height = heif_image_handle_get_height(handle.get());
    // allocationLimit() is in megabytes, and 0 means no limit. Each pixel counts as 4 bytes, with
    // or without alpha: at a limit of 256, 8192 x 8192 needs exactly 268435456 bytes and passes,
    // while 8193 x 8192 is refused. The product is taken in 64 bits, as 30000 x 30000 x 4 already
    // exceeds an int.
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (width < 1 || height < 1 || (limitBytes > 0 && width * height * 4 > limitBytes))
        return std::nullopt;

    // Chooses both the layout libheif writes and the QImage format that reads it, 4 bytes a pixel
    // or 3; the two choices must stay paired.
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    heif_image *rawImage = nullptr;
    // The default decoding options apply the file's rotation and mirroring.
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
            .code
        != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image, ImageRelease> image(rawImage);
    // Rows may be padded, so QImage gets libheif's stride rather than width times pixel size. The
    // dimensions are asked of the decoded image, as they must describe this buffer and not the
    // header.
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int decodedWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || decodedWidth < 1 || decodedHeight < 1)
        return std::nullopt;
    // A copy: the decoded planes go with the heif image.
    const QImage view(pixels, decodedWidth, decodedHeight, stride,
                      alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QImage copy = view.copy();
    // copy() gives a null image when its memory cannot be had.
    if (copy.isNull())
        return std::nullopt;
    return copy;
}

} // namespace ferrick::shelf::HeifDecoding

// The entries are looked up by name at run time, so they need C linkage and default visibility,
// and their names must equal the strings in HeifDecoding.h.
extern "C" __attribute__((visibility("default"))) bool ferrick_shelf_is_heif(const QString &path)
{
    return ferrick::shelf::HeifDecoding::isHeif(path);
}

extern "C" __attribute__((visibility("default"))) std::optional<QImage> ferrick_shelf_read_heif(const QString &path)
{
    return ferrick::shelf::HeifDecoding::readUpright(path);
}

extern "C" __attribute__((visibility("default"))) std::optional<QSize> ferrick_shelf_heif_size(const QString &path)
{
    return ferrick::shelf::HeifDecoding::pictureSize(path);
}

// HeifImage.cpp casts the looked-up pointers to these types unchecked; a changed signature stops
// the build here instead of breaking the call.
static_assert(std::is_same_v<decltype(&ferrick_shelf_is_heif), ferrick::shelf::HeifDecoding::IsHeif>);
static_assert(std::is_same_v<decltype(&ferrick_shelf_heif_size), ferrick::shelf::HeifDecoding::PictureSize>);
static_assert(std::is_same_v<decltype(&ferrick_shelf_read_heif), ferrick::shelf::HeifDecoding::ReadUpright>);
