#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

/// HEIF pictures (HEIC photos, and AVIF in the same container) read with
/// libheif, since Qt has no reader for them. Safe on any thread.
namespace ferrick::shelf::HeifImage {

/// Whether the regular file at `path` begins like a HEIF file libheif can
/// decode. False for anything that is not a regular file (a pipe is never opened).
bool isHeif(const QString &path);

/// The file's primary picture at full size, turned upright as its rotation
/// and mirroring say. None when the file cannot be decoded, or when the
/// picture would need more memory than QImageReader's allocation limit allows
/// (the same bound every other image of the shelf is read under).
std::optional<QImage> readUpright(const QString &path);

/// The size of the file's primary picture as its header states it, read
/// without decoding the picture. None when the file cannot be read as HEIF.
std::optional<QSize> pictureSize(const QString &path);

/// When the regular file at `path` begins like a HEIF file but HEIF support
/// cannot be loaded: a sentence for a person that names the file and the
/// missing support. None otherwise (support is there, or the file is not one).
std::optional<QString> missingSupport(const QString &path);

} // namespace ferrick::shelf::HeifImage
