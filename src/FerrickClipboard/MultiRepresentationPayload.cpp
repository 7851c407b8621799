/*
 * Converts a map of representation names and bytes to a binary property list and back, and derives
 * a hash, a size and a write-back order from it. Serialized data starting with "bplist" goes to
 * BinaryReader, other data to the platform's parser. BinaryReader checks the trailer first and
 * stores its widths, object count and table offset, on which its later lookups rely. One malformed
 * entry makes the whole result none, not a partial map.
 */
#include "FerrickClipboard/MultiRepresentationPayload.h"

#include "FerrickClipboard/RichRepUTI.h"
#include "Platform/PropertyList.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <vector>

namespace ferrick::clipboard {

namespace {

// --- Binary property list, format version 1.0 ("bplist00") -----------------

void appendBigEndian(QByteArray &out, quint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xFF);
}

// The smallest of the widths 1, 2, 4 and 8 that holds the value: 255 needs one byte, 256 two and
// 65536 four.
int widthFor(quint64 value)
{
    return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFFu ? 4 : 8;
}

// Writes the type in the high half of a byte and the count in the low half. The low value 15
// announces a separate integer, so counts from 15 up take the long form: 20 data bytes give 0x4F
// 0x10 0x14.
void appendMarker(QByteArray &out, quint8 type, quint64 count)
{
    if (count < 15) {
        out += char(type | count);
        return;
    }
    out += char(type | 0x0F);
    const int width = widthFor(count);
    // The low half of the integer marker is the power of two of its width: width 4 is written as
    // 0x12.
    out += char(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3));
    appendBigEndian(out, count, width);
}

// Pure ASCII text takes one byte per character; a single other character switches the whole string
// to UTF-16.
void appendString(QByteArray &out, const QString &text)
{
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        appendMarker(out, 0x50, quint64(text.size()));
        out += text.toLatin1();
        return;
    }
    // The count is in UTF-16 units, not bytes: a character outside the basic plane counts as 2 and
    // takes 4 bytes.
    appendMarker(out, 0x60, quint64(text.size()));
    for (const QChar c : text)
        appendBigEndian(out, c.unicode(), 2);
}

// Object 0 is the dictionary, followed by the keys and then the values. With two entries there are
// 5 objects: keys are 1 and 2, their values 3 and 4.
QByteArray writeBinaryDictionary(const QMap<QString, QByteArray> &map)
{
    const quint64 count = quint64(map.size());
    const quint64 objects = 1 + 2 * count;
    const int refWidth = widthFor(objects);
    QByteArray out = "bplist00";
    // Offsets must be pushed in object number order, since a reference is an index into this
    // table.
    std::vector<quint64> offsets;
    offsets.push_back(quint64(out.size()));
    appendMarker(out, 0xD0, count);
    for (quint64 i = 0; i < count; ++i)
        appendBigEndian(out, 1 + i, refWidth);
    for (quint64 i = 0; i < count; ++i)
        appendBigEndian(out, 1 + count + i, refWidth);
    // Both loops walk the map in its sorted order, so key i and value i belong to the same entry,
    // as the references above already state.
    for (auto it = map.begin(); it != map.end(); ++it) {
        offsets.push_back(quint64(out.size()));
        appendString(out, it.key());
    }
    for (auto it = map.begin(); it != map.end(); ++it) {
        offsets.push_back(quint64(out.size()));
        appendMarker(out, 0x40, quint64(it.value().size()));
        out += it.value();
    }
    // Each object starts before the table, so a width that holds the table's own offset holds
    // every entry.
    const quint64 tableOffset = quint64(out.size());
    const int offsetWidth = widthFor(tableOffset);
    for (const quint64 offset : offsets)
        appendBigEndian(out, offset, offsetWidth);
    // The trailer is 32 bytes: 6 zero bytes, the two widths, then object count, top object (0, the
    // dictionary) and table offset at 8 bytes each.
    out += QByteArray(6, '\0');
    out += char(offsetWidth);
    out += char(refWidth);
    appendBigEndian(out, objects, 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}

// Reads a binary property list whose top object is a dictionary of strings to data. It refers to
// the caller's bytes without copying them, so they must outlive the reader. readDictionaryOfData
// has to run first, as it sets the fields the private helpers use.
class BinaryReader
{
public:
    explicit BinaryReader(const QByteArray &data)
        : m_data(data)
    {
    }

    std::optional<QMap<QString, QByteArray>> readDictionaryOfData()
    {
        // 40 bytes is the least possible: the 8-byte header and the 32-byte trailer.
        if (m_data.size() < 8 + 32 || !m_data.startsWith("bplist0"))
            return std::nullopt;
        const qsizetype trailer = m_data.size() - 32;
        m_offsetWidth = quint8(m_data[trailer + 6]);
        m_refWidth = quint8(m_data[trailer + 7]);
        const auto objectCount = readUInt(trailer + 8, 8);
        const auto top = readUInt(trailer + 16, 8);
        m_tableOffset = readUInt(trailer + 24, 8);
        if (!objectCount || !top || !m_tableOffset || !validWidth(m_offsetWidth) || !validWidth(m_refWidth))
            return std::nullopt;
        m_objectCount = *objectCount;
        // Dividing the room between table and trailer by the entry width, instead of multiplying
        // the count, cannot overflow. A claim of 5 two-byte entries needs at least 10 bytes there.
        if (*top >= m_objectCount || *m_tableOffset < 8 || *m_tableOffset > quint64(trailer)
            || m_objectCount > (quint64(trailer) - *m_tableOffset) / m_offsetWidth)
            return std::nullopt;

        auto dict = objectStart(*top);
        if (!dict || (quint8(m_data[*dict]) & 0xF0) != 0xD0)
            return std::nullopt;
        qsizetype cursor = *dict;
        const auto count = readLength(cursor);
        // The key and value references together must end before the trailer. The count is bounded
        // by the object count first, which keeps the product small.
        if (!count || *count > m_objectCount || cursor + qsizetype(2 * *count * m_refWidth) > trailer)
            return std::nullopt;
        QMap<QString, QByteArray> result;
        for (quint64 i = 0; i < *count; ++i) {
            const auto keyRef = readUInt(cursor + qsizetype(i * m_refWidth), m_refWidth);
            const auto valueRef = readUInt(cursor + qsizetype((*count + i) * m_refWidth), m_refWidth);
            if (!keyRef || !valueRef)
                return std::nullopt;
            auto key = readString(*keyRef);
            auto value = readData(*valueRef);
            if (!key || !value)
                return std::nullopt;
            // A key that occurs twice keeps its later value.
            result.insert(*key, *value);
        }
        return result;
    }

private:
    static bool validWidth(int width) { return width == 1 || width == 2 || width == 4 || width == 8; }

    std::optional<quint64> readUInt(qsizetype at, int width) const
    {
        if (at < 0 || at + width > m_data.size())
            return std::nullopt;
        quint64 value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | quint8(m_data[at + i]);
        return value;
    }

    std::optional<qsizetype> objectStart(quint64 ref) const
    {
        // References come from the data itself, so each is checked against the count before it is
        // used as an index.
        if (ref >= m_objectCount)
            return std::nullopt;
        const auto offset = readUInt(qsizetype(*m_tableOffset + ref * m_offsetWidth), m_offsetWidth);
        // An object lies between the header and the offset table, so its marker byte can be read
        // without a further check.
        if (!offset || *offset < 8 || *offset >= *m_tableOffset)
            return std::nullopt;
        return qsizetype(*offset);
    }

    // Reads the count in the marker at `cursor` and moves past it.
    std::optional<quint64> readLength(qsizetype &cursor) const
    {
        const quint8 marker = quint8(m_data[cursor++]);
        // A low half other than 15 is the count itself: 0x43 means three data bytes.
        if ((marker & 0x0F) != 0x0F)
            return marker & 0x0F;
        if (cursor >= m_data.size() || (quint8(m_data[cursor]) & 0xF0) != 0x10)
            return std::nullopt;
        // Reverses the power of two in the integer marker: 0x11 means a two-byte count follows.
        const int width = 1 << (quint8(m_data[cursor]) & 0x0F);
        const auto value = readUInt(cursor + 1, width);
        cursor += 1 + width;
        return value;
    }

    std::optional<QString> readString(quint64 ref) const
    {
        auto start = objectStart(ref);
        if (!start)
            return std::nullopt;
        const quint8 type = quint8(m_data[*start]) & 0xF0;
        qsizetype cursor = *start;
        const auto length = readLength(cursor);
        if (!length)
            return std::nullopt;
        // String contents may run up to the offset table but not into it.
        const quint64 limit = quint64(*m_tableOffset);
        if (type == 0x50 && *length <= limit && quint64(cursor) + *length <= limit)
            return QString::fromLatin1(m_data.constData() + cursor, qsizetype(*length));
        // Comparing with half the limit first keeps the doubled length from overflowing, and the
        // range check makes each readUInt below succeed.
        if (type == 0x60 && *length <= limit / 2 && quint64(cursor) + 2 * *length <= limit) {
            QString text;
            text.reserve(qsizetype(*length));
            for (quint64 i = 0; i < *length; ++i)
                text.append(QChar(char16_t(*readUInt(cursor + qsizetype(2 * i), 2))));
            return text;
        }
        if (type == 0x70 && *length <= limit && quint64(cursor) + *length <= limit) // UTF-8 string (bplist 1.5 readers)
            return QString::fromUtf8(m_data.constData() + cursor, qsizetype(*length));
        return std::nullopt;
    }

    std::optional<QByteArray> readData(quint64 ref) const
    {
        auto start = objectStart(ref);
        if (!start || (quint8(m_data[*start]) & 0xF0) != 0x40)
            return std::nullopt;
        qsizetype cursor = *start;
        const auto length = readLength(cursor);
        const quint64 limit = quint64(*m_tableOffset);
        // The length is tested alone before the sum, so a huge claimed length cannot wrap around
        // and pass.
        if (!length || *length > limit || quint64(cursor) + *length > limit)
            return std::nullopt;
        return m_data.mid(cursor, qsizetype(*length));
    }

    const QByteArray &m_data;
    int m_offsetWidth = 0;
    int m_refWidth = 0;
    quint64 m_objectCount = 0;
    std::optional<quint64> m_tableOffset;
};

} // namespace

MultiRepresentationPayload::MultiRepresentationPayload(QMap<QString, QByteArray> reps)
    : m_reps(std::move(reps))
{
}

quint64 MultiRepresentationPayload::canonicalHash() const
{
    QCryptographicHash hasher(QCryptographicHash::Sha256);
    // Length prefixes keep ("ab","c") apart from ("a","bc").
    auto feed = [&hasher](const QByteArray &bytes) {
        const quint64 length = qToBigEndian(quint64(bytes.size()));
        hasher.addData(QByteArrayView(reinterpret_cast<const char *>(&length), sizeof length));
        hasher.addData(bytes);
    };
    // The map iterates by key, so equal payloads hash alike whatever order they were filled in.
    for (auto it = m_reps.begin(); it != m_reps.end(); ++it) {
        feed(it.key().toUtf8());
        feed(it.value());
    }
    const QByteArray digest = hasher.result();
    // Keeps the first 8 of the 32 digest bytes, read in a fixed byte order so the value is the
    // same on every machine.
    return qFromBigEndian<quint64>(digest.constData());
}

qint64 MultiRepresentationPayload::byteSize() const
{
    // Counts the representations' bytes only, not their names.
    qint64 total = 0;
    for (const auto &bytes : m_reps)
        total += bytes.size();
    return total;
}

// Lists the names in key order, except that plain text is held back and put last when present.
QStringList MultiRepresentationPayload::writeBackOrder() const
{
    QStringList order;
    for (auto it = m_reps.begin(); it != m_reps.end(); ++it)
        if (it.key() != RichRepUTI::plain())
            order.append(it.key());
    if (m_reps.contains(RichRepUTI::plain()))
        order.append(RichRepUTI::plain());
    return order;
}

QByteArray MultiRepresentationPayload::serialized() const
{
    return writeBinaryDictionary(m_reps);
}

std::optional<MultiRepresentationPayload> MultiRepresentationPayload::fromSerialized(const QByteArray &bytes)
{
    std::optional<QMap<QString, QByteArray>> reps;
    if (bytes.startsWith("bplist")) {
        reps = BinaryReader(bytes).readDictionaryOfData();
    } else if (const auto map = platform::PropertyList::parse(bytes)) {
        reps.emplace();
        for (auto it = map->begin(); it != map->end(); ++it) {
            // Only data values are accepted, as in the binary reader; one string or number among
            // them rejects the whole payload.
            if (it.value().typeId() != QMetaType::QByteArray)
                return std::nullopt;
            reps->insert(it.key(), it.value().toByteArray());
        }
    }
    // An empty dictionary is refused just like unreadable bytes, so a returned payload has at
    // least one representation.
    if (!reps || reps->isEmpty())
        return std::nullopt;
    return MultiRepresentationPayload(std::move(*reps));
}

} // namespace ferrick::clipboard
