/*
 * Turns copied file URLs into entries of name, path and bookmark, stores them as JSON and finds
 * the files again later. fromURLs() drops single files it cannot use, whereas fromSerialized()
 * rejects the whole input at the first malformed entry. Both return nothing instead of an empty
 * payload. The way back to files goes through the bookmarks alone, either quickly through
 * urlsInPlace() or thoroughly through resolvedURLs().
 */
#include "FerrickClipboard/ClipboardFilePayload.h"

#include "FerrickClipboard/FileBookmark.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ferrick::clipboard {

namespace {

// A JSON string in the stored form's escaping: quotation mark, reverse solidus
// and solidus escaped, control characters as short or \u escapes, the rest UTF-8.
void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    // Works on UTF-8 bytes. Each byte of a multi-byte character is 0x80 or higher, so none can be
    // mistaken for a character that needs escaping.
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (quint8(c) < 0x20)
                out += "\\u00" + QByteArray::number(quint8(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
}

} // namespace

ClipboardFilePayload::ClipboardFilePayload(std::vector<Entry> entries)
    : m_entries(std::move(entries))
{
}

std::optional<ClipboardFilePayload> ClipboardFilePayload::fromURLs(const QList<QUrl> &urls)
{
    std::vector<Entry> entries;
    for (const auto &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!QFileInfo::exists(path))
            continue;
        auto bookmark = FileBookmark::make(path);
        if (!bookmark)
            continue;
        entries.push_back({QFileInfo(path).fileName(), path, *bookmark});
    }
    if (entries.empty())
        return std::nullopt;
    return ClipboardFilePayload(std::move(entries));
}

std::optional<ClipboardFilePayload> ClipboardFilePayload::fromSerialized(const QByteArray &bytes)
{
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // A missing key yields an undefined value, which is not an array, so this one test covers both
    // an absent and a mistyped list.
    const auto list = document.object().value(QStringLiteral("entries"));
    if (!list.isArray())
        return std::nullopt;
    std::vector<Entry> entries;
    for (const auto &value : list.toArray()) {
        // toObject() gives an empty object for any other type, so the lookups below do no harm and
        // isObject() can be tested together with the fields.
        const auto object = value.toObject();
        const auto name = object.value(QStringLiteral("name"));
        const auto path = object.value(QStringLiteral("path"));
        const auto bookmark = object.value(QStringLiteral("bookmark"));
        if (!value.isObject() || !name.isString() || !path.isString() || !bookmark.isString())
            return std::nullopt;
        // By default Qt skips characters that are not Base64; with this option they make the
        // decoding fail, so a damaged bookmark is not taken for a shorter valid one.
        auto decoded = QByteArray::fromBase64Encoding(bookmark.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        entries.push_back({name.toString(), path.toString(), *decoded});
    }
    if (entries.empty())
        return std::nullopt;
    return ClipboardFilePayload(std::move(entries));
}

// Written by hand to fix the key order and the escaping, so equal payloads give equal bytes. The
// path /tmp/a becomes "\/tmp\/a", which fromSerialized() reads back as /tmp/a.
QByteArray ClipboardFilePayload::serialized() const
{
    QByteArray out = "{\"entries\":[";
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const auto &entry = m_entries[i];
        if (i > 0)
            out += ',';
        out += "{\"bookmark\":";
        // Base64 text can contain "/", so it needs the same escaping as the names and paths.
        appendJsonString(out, QString::fromLatin1(entry.bookmark.toBase64()));
        out += ",\"name\":";
        appendJsonString(out, entry.name);
        out += ",\"path\":";
        appendJsonString(out, entry.path);
        out += '}';
    }
    out += "]}";
    return out;
}

QStringList ClipboardFilePayload::names() const
{
    QStringList names;
    for (const auto &entry : m_entries)
        names.append(entry.name);
    return names;
}

QList<QUrl> ClipboardFilePayload::urlsInPlace() const
{
    QList<QUrl> urls;
    for (const auto &entry : m_entries)
        if (const auto path = FileBookmark::resolveInPlace(entry.bookmark))
            urls.append(QUrl::fromLocalFile(*path));
    return urls;
}

// Files that cannot be found are left out, so the result may be shorter than names() and positions
// in the two lists need not correspond.
QList<QUrl> ClipboardFilePayload::resolvedURLs() const
{
    QList<QUrl> urls;
    for (const auto &entry : m_entries) {
        const auto path = FileBookmark::resolve(entry.bookmark);
        if (path && QFileInfo::exists(*path))
            urls.append(QUrl::fromLocalFile(*path));
    }
    return urls;
}

} // namespace ferrick::clipboard
