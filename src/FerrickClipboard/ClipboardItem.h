#pragma once

#include "FerrickClipboard/ClipboardItemKind.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace ferrick::clipboard {

class ClipboardFilePayload;
class MultiRepresentationPayload;

/// One entry of the clipboard history. The payload bytes never travel inside an
/// item: the store writes and reads them separately.
struct ClipboardItem {
    static constexpr int previewByteLimit = 1024;

    QUuid id;
    ClipboardItemKind kind = ClipboardItemKind::Text;
    /// Display text, at most previewByteLimit UTF-8 bytes.
    QString preview;
    /// Size in bytes of the copied content (see the factories).
    qint64 byteSize = 0;
    std::optional<QString> sourceBundleID;
    std::optional<QString> sourceAppName;
    bool isPinned = false;
    /// A private entry: never written by the store, never listed.
    bool isPrivate = false;
    /// Moment of capture, seconds since 1970.
    double createdAt = 0;
    /// PNG thumbnail for image and file items.
    std::optional<QByteArray> thumbnailBlob;

    friend bool operator==(const ClipboardItem &, const ClipboardItem &) = default;

    // Factories for a fresh capture: new random id, createdAt = now, not pinned,
    // not private.

    /// Preview: the text cut to 1024 bytes; byteSize: the whole text's UTF-8 length.
    static ClipboardItem text(const QString &text, std::optional<QString> sourceBundleID = {},
                              std::optional<QString> sourceAppName = {});
    /// The same with the text's UTF-8 length already known (a capture works it
    /// out off the main thread).
    static ClipboardItem text(const QString &text, qint64 utf8Size, std::optional<QString> sourceBundleID,
                              std::optional<QString> sourceAppName);
    /// RTF or HTML data with its plain-text rendering; byteSize: the data's length.
    static ClipboardItem rich(const QByteArray &data, ClipboardItemKind kind, const QString &plainText,
                              std::optional<QString> sourceBundleID = {}, std::optional<QString> sourceAppName = {});
    /// Preview "Image <width>×<height>"; byteSize: the image data's length.
    static ClipboardItem image(const QByteArray &data, std::optional<QByteArray> thumbnail, int width, int height,
                               std::optional<QString> sourceBundleID = {}, std::optional<QString> sourceAppName = {});
    /// Preview: the file names joined with ", "; byteSize: the serialised payload's length.
    static ClipboardItem file(const ClipboardFilePayload &payload, std::optional<QByteArray> thumbnail,
                              std::optional<QString> sourceBundleID = {}, std::optional<QString> sourceAppName = {});
    /// Preview: the plain text cut to 1024 bytes; byteSize: the payload's byteSize.
    static ClipboardItem multi(const MultiRepresentationPayload &payload, const QString &plainText,
                               std::optional<QString> sourceBundleID = {}, std::optional<QString> sourceAppName = {});
    /// A placeholder for a private text: empty preview, isPrivate set.
    static ClipboardItem privateText(const QString &text, std::optional<QString> sourceBundleID = {},
                                     std::optional<QString> sourceAppName = {});

    /// `text` cut to at most `limit` UTF-8 bytes, ending on a whole code point; no marker added.
    /// Converts only the text's first `limit` + 1 units, however long it is.
    static QString truncate(const QString &text, int limit);

    /// Keyed form with the field names as keys; the optional fields only when
    /// present. id as hyphenated upper-case UUID text, kind as its raw value,
    /// createdAt as seconds since 1970, thumbnailBlob as Base64.
    QJsonObject toJson() const;
    /// None when a required key is missing or has the wrong type, or when the
    /// kind is not a known raw value.
    static std::optional<ClipboardItem> fromJson(const QJsonObject &object);
};

/// The hyphenated upper-case text of a UUID, as the database stores it.
QString uuidText(const QUuid &id);

} // namespace ferrick::clipboard
