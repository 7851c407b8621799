/*
 * Turns the kernel's textual channel types into byte positions within a scan and decodes integers
 * from them. A parsed type gives the storage size the constructor aligns by; value() then relies
 * on the offset set there and on the bounds parse() checked.
 */
#include "FerrickChassisTap/IioScanLayout.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace ferrick::chassistap {

std::optional<IioChannelType> IioChannelType::parse(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(le|be):([su])(\d{1,2})/(\d{1,2})(?:X(\d{1,3}))?>>(\d{1,2})$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    IioChannelType type;
    type.bigEndian = match.captured(1) == QLatin1String("be");
    type.isSigned = match.captured(2) == QLatin1String("s");
    type.realBits = match.captured(3).toInt();
    type.storageBits = match.captured(4).toInt();
    type.repeat = match.captured(5).isEmpty() ? 1 : match.captured(5).toInt();
    type.shift = match.captured(6).toInt();
    const bool storageFits = type.storageBits == 8 || type.storageBits == 16 || type.storageBits == 32
        || type.storageBits == 64;
    // With at least one real bit, and real bits plus shift within the storage, the shift is at
    // most 63, which keeps the shifts in value() defined.
    if (!storageFits || type.realBits < 1 || type.realBits + type.shift > type.storageBits || type.repeat < 1)
        return std::nullopt;
    return type;
}

IioScanLayout::IioScanLayout(std::vector<Channel> channels)
    : m_channels(std::move(channels))
{
    std::stable_sort(m_channels.begin(), m_channels.end(),
                     [](const Channel &a, const Channel &b) { return a.index < b.index; });
    int offset = 0;
    int largest = 1;
    for (Channel &channel : m_channels) {
        const int align = channel.type.storageBytes();
        // Three 2-byte axes take offsets 0, 2 and 4; an 8-byte timestamp then moves from 6 up to
        // 8, for 16 bytes in all.
        offset = (offset + align - 1) / align * align;
        channel.offset = offset;
        offset += align * channel.type.repeat;
        largest = std::max(largest, align);
    }
    // Rounded up to the widest channel, so that the next scan starts aligned too.
    m_scanBytes = (offset + largest - 1) / largest * largest;
}

const IioScanLayout::Channel *IioScanLayout::channel(const QString &name) const
{
    for (const Channel &channel : m_channels)
        if (channel.name == name)
            return &channel;
    return nullptr;
}

std::int64_t IioScanLayout::value(const Channel &channel, const char *scan)
{
    const int bytes = channel.type.storageBytes();
    std::uint64_t raw = 0;
    for (int i = 0; i < bytes; ++i) {
        const auto byte = std::uint64_t(static_cast<unsigned char>(scan[channel.offset + i]));
        const int position = channel.type.bigEndian ? bytes - 1 - i : i;
        raw |= byte << (8 * position);
    }
    raw >>= channel.type.shift;
    const int bits = channel.type.realBits;
    // Shifting by 64 is undefined, so full-width values skip the mask and the sign extension.
    if (bits < 64)
        raw &= (std::uint64_t(1) << bits) - 1;
    // For le:s12/16>>4 the bytes F0 FF give FFF0, then FFF after the shift; bit 11 is set, so the
    // upper bits are filled and the result is -1.
    if (channel.type.isSigned && bits < 64 && (raw & (std::uint64_t(1) << (bits - 1))))
        raw |= ~((std::uint64_t(1) << bits) - 1);
    std::int64_t result;
    std::memcpy(&result, &raw, sizeof result);
    return result;
}

} // namespace ferrick::chassistap
