#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>

namespace ferrick::shelf {

/// A file or folder the shelf refers to by its absolute path; its bytes are not held.
struct ShelfFile {
    QString path;
    friend bool operator==(const ShelfFile &, const ShelfFile &) = default;
};
/// A piece of text held in memory.
struct ShelfText {
    QString text;
    friend bool operator==(const ShelfText &, const ShelfText &) = default;
};
/// Encoded image bytes held in memory and the file extension to use for them (no dot).
struct ShelfImage {
    QByteArray data;
    QString ext;
    friend bool operator==(const ShelfImage &, const ShelfImage &) = default;
};

/// What a shelf item is.
using ShelfItemKind = std::variant<ShelfFile, ShelfText, ShelfImage>;

namespace ShelfItemKinds {
/// The system symbol drawn for the kind: "doc", "text.alignleft" or "photo".
QString iconSystemName(const ShelfItemKind &kind);
} // namespace ShelfItemKinds

/// Where a bookmark points now, with a fresh bookmark when the file moved.
struct ResolvedFile {
    QString path;
    std::optional<QByteArray> refreshedBookmark;
    friend bool operator==(const ResolvedFile &, const ResolvedFile &) = default;
};

/// One entry of the shelf.
struct ShelfItem {
    QUuid id;
    ShelfItemKind kind;
    /// Seconds since 1970, from the shelf's clock.
    double addedAt = 0;
    /// Bookmark of a file item; none for texts, images and files whose bookmark could not be made.
    std::optional<QByteArray> fileBookmark;

    friend bool operator==(const ShelfItem &, const ShelfItem &) = default;

    /// The file name (or folder name); the first non-empty line of a text, whole
    /// (a CR LF pair does not end a line); "Image." plus the extension of an image.
    QString displayName() const;
    /// Bytes held in memory: 0 for a file, UTF-8 bytes of a text, data bytes of an image.
    qint64 inlineByteSize() const;
    /// The stored path of a file, or where its bookmark resolves now; none for texts and images.
    std::optional<QString> resolvedFilePath(const std::function<std::optional<QString>(const QByteArray &)> &resolve) const;
    /// As resolvedFilePath, with the fresh bookmark a moved file needs.
    std::optional<ResolvedFile>
    resolvedFileLocation(const std::function<std::optional<ResolvedFile>(const QByteArray &)> &resolve) const;
    /// The file's stored path; none for texts and images.
    std::optional<QString> filePath() const;
};

/// Makes and resolves file bookmarks.
namespace ShelfFileLocator {
std::optional<QByteArray> bookmark(const QString &path);
std::optional<QString> resolve(const QByteArray &bookmark);
/// The current path, and a new bookmark when the file is no longer where the old one said or has changed.
std::optional<ResolvedFile> resolveWithRefresh(const QByteArray &bookmark);
/// Whether the shelf may hold what is at `path` (a link is followed): a
/// regular file or a folder. False for a named pipe, socket or device and for
/// the kernel's own files under /proc and /sys, which opening or copying could
/// block on or never finish. A path where nothing is passes (a missing file is
/// told apart when it is used). Never blocks.
bool isShelfable(const QString &path);
} // namespace ShelfFileLocator

namespace ShelfFormatter {
/// "Shelf empty", "1 item", "<n> items".
QString countSummary(qint64 count);
} // namespace ShelfFormatter

namespace ShelfTranscribable {
/// True for the audio and video extensions a transcription takes (any case).
bool isTranscribable(const QString &path);
} // namespace ShelfTranscribable

} // namespace ferrick::shelf
