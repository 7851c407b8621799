/*
 * Builds history items from the different kinds of copied content and turns them into JSON and
 * back. The factories work out a preview and a size and leave the rest to fresh(), so id, time and
 * flags start the same way for each kind. Previews made from copied text or file names pass
 * through truncate(), which keeps them within the byte limit. fromJson() accepts an object only as
 * a whole: one bad field gives no item.
 */
#include "FerrickClipboard/ClipboardItem.h"

#include "FerrickClipboard/ClipboardFilePayload.h"
#include "FerrickClipboard/MultiRepresentationPayload.h"

#include <QDateTime>
#include <QJsonValue>

#include <algorithm>

namespace ferrick::clipboard {

namespace {

double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Fills the item by position, so the order of the values must match the order of the fields in
// ClipboardItem. The two `false` values are isPinned and isPrivate.
ClipboardItem fresh(ClipboardItemKind kind, QString preview, qint64 byteSize, std::optional<QString> bundleID,
                    std::optional<QString> appName, std::optional<QByteArray> thumbnail = {})
{
    return ClipboardItem{QUuid::createUuid(), kind, std::move(preview), byteSize, std::move(bundleID), std::move(appName),
                         false, false, now(), std::move(thumbnail)};
}

} // namespace

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString ClipboardItem::truncate(const QString &text, int limit)
{
    // Every unit is at least one byte, so the first `limit` bytes come from the
    // first `limit` units, and a longer text is more than `limit` bytes; one
    // unit more keeps a surrogate pair at the cut whole.
    const qsizetype head = std::min<qsizetype>(text.size(), qMax(limit, 0) + 1);
    const QByteArray utf8 = QStringView(text).first(head).toUtf8();
    // A head within the limit is the whole text: a longer one would have filled `limit` + 1 units
    // and so at least as many bytes.
    if (utf8.size() <= limit)
        return text;
    // With limit 2, "aé" is the three bytes 61 C3 A9. Byte 2 is a continuation byte, so the end
    // moves back to 1, where the lead byte C3 stops the loop, and "a" is returned. A negative
    // limit counts as 0 and gives an empty text.
    qsizetype end = qMax(limit, 0);
    // QString::toUtf8 always yields well-formed UTF-8, so the only broken
    // sequence a cut can make is the last one: step back to its lead byte.
    while (end > 0 && (quint8(utf8[end]) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(utf8.constData(), end);
}

ClipboardItem ClipboardItem::text(const QString &text, std::optional<QString> sourceBundleID, std::optional<QString> sourceAppName)
{
    // Converts the whole text once just to measure it; the overload taking utf8Size spares that
    // for long texts.
    return ClipboardItem::text(text, text.toUtf8().size(), std::move(sourceBundleID), std::move(sourceAppName));
}

// The size is stored as given and not compared with the text, so the caller must pass the length
// of the whole text, not of the preview. The panel model later compares byteSize with the
// preview's length to tell whether the preview holds everything.
ClipboardItem ClipboardItem::text(const QString &text, qint64 utf8Size, std::optional<QString> sourceBundleID,
                                  std::optional<QString> sourceAppName)
{
    return fresh(ClipboardItemKind::Text, truncate(text, previewByteLimit), utf8Size, std::move(sourceBundleID),
                 std::move(sourceAppName));
}

ClipboardItem ClipboardItem::rich(const QByteArray &data, ClipboardItemKind kind, const QString &plainText,
                                  std::optional<QString> sourceBundleID, std::optional<QString> sourceAppName)
{
    return fresh(kind, truncate(plainText, previewByteLimit), data.size(), std::move(sourceBundleID), std::move(sourceAppName));
}

ClipboardItem ClipboardItem::image(const QByteArray &data, std::optional<QByteArray> thumbnail, int width, int height,
                                   std::optional<QString> sourceBundleID, std::optional<QString> sourceAppName)
{
    const QString preview = QStringLiteral("Image %1\u00D7%2").arg(width).arg(height);
    return fresh(ClipboardItemKind::Image, preview, data.size(), std::move(sourceBundleID), std::move(sourceAppName),
                 std::move(thumbnail));
}

ClipboardItem ClipboardItem::file(const ClipboardFilePayload &payload, std::optional<QByteArray> thumbnail,
                                  std::optional<QString> sourceBundleID, std::optional<QString> sourceAppName)
{
    // The payload is serialised here only to learn its length; the bytes themselves are dropped.
    return fresh(ClipboardItemKind::FileURL, truncate(payload.names().join(QStringLiteral(", ")), previewByteLimit),
                 payload.serialized().size(), std::move(sourceBundleID), std::move(sourceAppName), std::move(thumbnail));
}

ClipboardItem ClipboardItem::multi(const MultiRepresentationPayload &payload, const QString &plainText,
                                   std::optional<QString> sourceBundleID, std::optional<QString> sourceAppName)
{
    return fresh(ClipboardItemKind::Multi, truncate(plainText, previewByteLimit), payload.byteSize(), std::move(sourceBundleID),
                 std::move(sourceAppName));
}

// Only the length of the text survives in the item; the text goes neither into the preview nor
// anywhere else.
ClipboardItem ClipboardItem::privateText(const QString &text, std::optional<QString> sourceBundleID,
                                         std::optional<QString> sourceAppName)
{
    auto item = fresh(ClipboardItemKind::Text, QString(), text.toUtf8().size(), std::move(sourceBundleID), std::move(sourceAppName));
    item.isPrivate = true;
    return item;
}

QJsonObject ClipboardItem::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("kind"), core::rawValue(kind)},
        {QStringLiteral("preview"), preview},
        {QStringLiteral("byteSize"), byteSize},
        {QStringLiteral("isPinned"), isPinned},
        {QStringLiteral("isPrivate"), isPrivate},
        {QStringLiteral("createdAt"), createdAt},
    };
    // Absent values leave their key out instead of writing null; fromJson() reads both forms as
    // absent.
    if (sourceBundleID)
        object.insert(QStringLiteral("sourceBundleID"), *sourceBundleID);
    if (sourceAppName)
        object.insert(QStringLiteral("sourceAppName"), *sourceAppName);
    if (thumbnailBlob)
        object.insert(QStringLiteral("thumbnailBlob"), QString::fromLatin1(thumbnailBlob->toBase64()));
    return object;
}

std::optional<ClipboardItem> ClipboardItem::fromJson(const QJsonObject &object)
{
    // A missing key or a value that is not a string yields an empty text here, hence a null UUID,
    // which the check below refuses.
    const auto id = QUuid::fromString(object.value(QStringLiteral("id")).toString());
    const auto kindValue = object.value(QStringLiteral("kind"));
    const auto kind = core::fromRaw<ClipboardItemKind>(kindValue.toString());
    const auto preview = object.value(QStringLiteral("preview"));
    const auto byteSize = object.value(QStringLiteral("byteSize"));
    const auto isPinned = object.value(QStringLiteral("isPinned"));
    const auto isPrivate = object.value(QStringLiteral("isPrivate"));
    const auto createdAt = object.value(QStringLiteral("createdAt"));
    if (id.isNull() || !kindValue.isString() || !kind || !preview.isString() || !byteSize.isDouble() || !isPinned.isBool()
        || !isPrivate.isBool() || !createdAt.isDouble())
        return std::nullopt;
    // JSON numbers are read as doubles, so a size must survive the round trip through qint64: 12
    // passes, while 12.5 would become 12 and is refused.
    const double size = byteSize.toDouble();
    if (size != double(qint64(size)))
        return std::nullopt;

    ClipboardItem item{id, *kind, preview.toString(), qint64(size), {}, {}, isPinned.toBool(), isPrivate.toBool(), createdAt.toDouble(), {}};
    // Returns false only for a value of the wrong type. A missing or null value is fine and leaves
    // the field empty, so the callers can tell "absent" from "malformed".
    auto optionalString = [&](const QString &key, std::optional<QString> &field) {
        const auto value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return true;
        if (!value.isString())
            return false;
        field = value.toString();
        return true;
    };
    if (!optionalString(QStringLiteral("sourceBundleID"), item.sourceBundleID)
        || !optionalString(QStringLiteral("sourceAppName"), item.sourceAppName))
        return std::nullopt;
    std::optional<QString> thumbnail;
    if (!optionalString(QStringLiteral("thumbnailBlob"), thumbnail))
        return std::nullopt;
    if (thumbnail) {
        // With this option a character outside the Base64 alphabet makes the decoding fail; by
        // default Qt would skip it and return damaged bytes.
        auto decoded = QByteArray::fromBase64Encoding(thumbnail->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        item.thumbnailBlob = *decoded;
    }
    return item;
}

} // namespace ferrick::clipboard
