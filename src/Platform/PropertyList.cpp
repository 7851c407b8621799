/*
 * Turns an XML property list into a QVariantMap, giving either the whole dictionary or nothing.
 * parse() and readFile() each run one Reader over the bytes and log its error when it fails.
 * Inside, readDocument() checks the frame around the root dictionary, while readValue(),
 * readDict() and readArray() call one another down the tree. They share one stream position, so
 * each must leave it on the end element of the value it read. A failure passes up through the
 * callers as an empty optional.
 */
#include "Platform/PropertyList.h"

#include "Platform/Logger.h"
#include "Platform/posix/RegularFile.h"

#include <QDateTime>
#include <QXmlStreamReader>

namespace ferrick::platform::PropertyList {

namespace {

// Bounds the recursion through readValue(), since each nested container takes more of the call
// stack. The root dictionary has depth 0 and its values depth 1; a value at depth 257 is refused.
constexpr int maxDepth = 256;
// 16,777,216 bytes, the limit readFile() passes on; parse() sets none of its own.
constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

const Logger &logger()
{
    static const Logger instance(QStringLiteral("app.ferrick"), QStringLiteral("platform.propertylist"));
    return instance;
}

class Reader
{
public:
    explicit Reader(const QByteArray &xml)
        : m_xml(xml)
    {
    }

    std::optional<QVariantMap> readDocument()
    {
        if (nextSignificant() != QXmlStreamReader::StartElement || m_xml.name() != QLatin1String("plist"))
            return fail(QStringLiteral("the root element is not <plist>"));
        if (nextSignificant() != QXmlStreamReader::StartElement)
            return fail(QStringLiteral("<plist> holds no value"));
        if (m_xml.name() != QLatin1String("dict"))
            return fail(QStringLiteral("the root value is not a dictionary"));
        auto root = readValue(0);
        if (!root)
            return std::nullopt;
        // readValue() stopped on the root's </dict>, so the next significant token must be
        // </plist>.
        if (nextSignificant() != QXmlStreamReader::EndElement)
            return fail(QStringLiteral("<plist> holds more than one value"));
        if (nextSignificant() != QXmlStreamReader::EndDocument)
            return fail(QStringLiteral("content after </plist>"));
        return root->toMap();
    }

    QString error() const { return m_error; }

private:
    std::nullopt_t fail(const QString &reason)
    {
        if (m_error.isEmpty()) {
            // An XML error reaches the callers as an unexpected token, so the parser's own message
            // replaces their reason, which would mislead. The first message is kept.
            m_error = m_xml.hasError() ? m_xml.errorString() : reason;
            m_error += QStringLiteral(" (line %1)").arg(m_xml.lineNumber());
        }
        return std::nullopt;
    }

    /// The next token that is not whitespace, a comment, a processing
    /// instruction or the document type; Invalid on an XML error or on text
    /// where only elements belong.
    QXmlStreamReader::TokenType nextSignificant()
    {
        for (;;) {
            const auto token = m_xml.readNext();
            switch (token) {
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
            case QXmlStreamReader::DTD:
                continue;
            case QXmlStreamReader::Characters:
                if (m_xml.isWhitespace())
                    continue;
                return QXmlStreamReader::Invalid;
            case QXmlStreamReader::EntityReference: // an entity the reader could not resolve
                return QXmlStreamReader::Invalid;
            default:
                return token;
            }
        }
    }

    std::optional<QString> readText()
    {
        // Moves on to the element's end tag. A child element inside raises a parser error, which
        // is why fail() needs no reason here.
        const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            return fail({});
        return text;
    }

    /// Reads the value whose start element is current; leaves the reader on its end element.
    std::optional<QVariant> readValue(int depth)
    {
        if (depth > maxDepth)
            return fail(QStringLiteral("values nested too deeply"));
        const auto name = m_xml.name();
        if (name == QLatin1String("dict"))
            return readDict(depth);
        if (name == QLatin1String("array"))
            return readArray(depth);
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            const bool value = name == QLatin1String("true");
            // Even <true/> yields a separate end element, and reading the text moves the stream
            // onto it.
            const auto text = readText();
            if (!text)
                return std::nullopt;
            if (!text->trimmed().isEmpty())
                return fail(QStringLiteral("text inside a boolean"));
            return QVariant(value);
        }
        if (name == QLatin1String("string")) {
            const auto text = readText();
            // Kept untrimmed, unlike numbers and dates, because spaces may belong to the string.
            return text ? std::optional<QVariant>(*text) : std::nullopt;
        }
        if (name == QLatin1String("integer")) {
            const auto text = readText();
            if (!text)
                return std::nullopt;
            bool ok = false;
            // Base 10 is fixed, so "0x10" is refused, as is 9223372036854775808, one above the
            // largest qint64.
            const qint64 value = text->trimmed().toLongLong(&ok, 10);
            if (!ok)
                return fail(QStringLiteral("\"%1\" is not a 64-bit integer").arg(*text));
            return QVariant(value);
        }
        if (name == QLatin1String("real")) {
            const auto text = readText();
            if (!text)
                return std::nullopt;
            bool ok = false;
            const double value = text->trimmed().toDouble(&ok);
            if (!ok)
                return fail(QStringLiteral("\"%1\" is not a real number").arg(*text));
            return QVariant(value);
        }
        if (name == QLatin1String("date")) {
            const auto text = readText();
            if (!text)
                return std::nullopt;
            // An offset in the text is honoured before the change to UTC:
            // 2024-01-01T10:00:00+02:00 is stored as 08:00 UTC.
            const QDateTime value = QDateTime::fromString(text->trimmed(), Qt::ISODate);
            if (!value.isValid())
                return fail(QStringLiteral("\"%1\" is not an ISO 8601 date").arg(*text));
            return QVariant(value.toUTC());
        }
        if (name == QLatin1String("data")) {
            const auto text = readText();
            if (!text)
                return std::nullopt;
            QByteArray encoded;
            encoded.reserve(text->size());
            for (const QChar c : *text) {
                // Line breaks and indentation must go, because the strict decoding below rejects
                // them. A character outside ASCII becomes '?', which base64 does not use, so
                // decoding fails; cut to one byte, U+0141 would pass as 'A'.
                if (!c.isSpace())
                    encoded.append(c.unicode() < 128 ? char(c.unicode()) : '?');
            }
            auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return fail(QStringLiteral("<data> is not base64"));
            return QVariant(*decoded);
        }
        return fail(QStringLiteral("unknown element <%1>").arg(name));
    }

    std::optional<QVariant> readArray(int depth)
    {
        QVariantList list;
        for (;;) {
            const auto token = nextSignificant();
            if (token == QXmlStreamReader::EndElement)
                return QVariant(list);
            // Malformed or truncated XML ends up here too, and fail() then reports the parser's
            // message.
            if (token != QXmlStreamReader::StartElement)
                return fail(QStringLiteral("text inside <array>"));
            auto value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            list.append(std::move(*value));
        }
    }

    std::optional<QVariant> readDict(int depth)
    {
        QVariantMap map;
        for (;;) {
            auto token = nextSignificant();
            if (token == QXmlStreamReader::EndElement)
                return QVariant(map);
            if (token != QXmlStreamReader::StartElement || m_xml.name() != QLatin1String("key"))
                return fail(QStringLiteral("<dict> holds something other than a <key>"));
            const auto key = readText();
            if (!key)
                return std::nullopt;
            // Without this check the insert below would silently replace the earlier value.
            if (map.contains(*key))
                return fail(QStringLiteral("key \"%1\" given twice").arg(*key));
            token = nextSignificant();
            // Catches both a second <key> directly after the first and a </dict> where the value
            // should be.
            if (token != QXmlStreamReader::StartElement || m_xml.name() == QLatin1String("key"))
                return fail(QStringLiteral("key \"%1\" has no value").arg(*key));
            auto value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            map.insert(*key, std::move(*value));
        }
    }

    QXmlStreamReader m_xml;
    QString m_error;
};

} // namespace

std::optional<QVariantMap> parse(const QByteArray &xml)
{
    Reader reader(xml);
    auto result = reader.readDocument();
    // An empty <dict/> is a success with an empty map, so callers can tell it from a failure.
    if (!result)
        logger().error(QStringLiteral("Malformed property list: %1").arg(reader.error()));
    return result;
}

std::optional<QVariantMap> readFile(const QString &path)
{
    // Opened without blocking and refused unless it is a regular file, so a
    // named pipe at the path cannot hang the program at its start.
    const RegularFile::Contents read = RegularFile::read(path, maxFileBytes);
    if (read.status != RegularFile::Status::Ok) {
        logger().error(QStringLiteral("Cannot read the property list %1: %2").arg(path, read.error));
        return std::nullopt;
    }
    const QByteArray &contents = read.bytes;
    Reader reader(contents);
    auto result = reader.readDocument();
    if (!result)
        logger().error(QStringLiteral("Malformed property list %1: %2").arg(path, reader.error()));
    return result;
}

} // namespace ferrick::platform::PropertyList
