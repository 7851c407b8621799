#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

/// The HEIF module (libheif), loaded on first use: what HeifImage does once
/// the file is known to be a regular file.
namespace ferrick::shelf::HeifDecoding {

inline constexpr char moduleFileName[] = "ondrel-heif.so";
inline constexpr char isHeifEntry[] = "ferrick_shelf_is_heif";
inline constexpr char readUprightEntry[] = "ferrick_shelf_read_heif";
inline constexpr char pictureSizeEntry[] = "ferrick_shelf_heif_size";

using IsHeif = bool (*)(const QString &path);
using ReadUpright = std::optional<QImage> (*)(const QString &path);
using PictureSize = std::optional<QSize> (*)(const QString &path);

} // namespace ferrick::shelf::HeifDecoding
