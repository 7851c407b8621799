#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace ferrick::chassistap {

/// How one channel's value is stored in a kernel IIO buffer scan, from its
/// `scan_elements/<channel>_type` ("le:s12/16>>4", "be:u16/16X2>>0").
struct IioChannelType {
    bool bigEndian = false;
    bool isSigned = false;
    int realBits = 0;
    int storageBits = 0;
    int repeat = 1;
    int shift = 0;
    bool operator==(const IioChannelType &) const = default;

    /// None for text that is not such a type, or for sizes a scan cannot hold
    /// (storage not 8, 16, 32 or 64 bits, more real bits than stored).
    static std::optional<IioChannelType> parse(const QString &text);
    int storageBytes() const { return storageBits / 8; }
};

/// The enabled channels of a buffer in scan order (by index), each aligned to
/// its own storage size as the kernel lays them out, and the size of a scan.
class IioScanLayout
{
public:
    struct Channel {
        QString name;
        int index = 0;
        IioChannelType type;
        int offset = 0;
    };

    /// Lays out `channels` (offsets ignored) in order of their index.
    explicit IioScanLayout(std::vector<Channel> channels);

    const std::vector<Channel> &channels() const { return m_channels; }
    int scanBytes() const { return m_scanBytes; }
    const Channel *channel(const QString &name) const;

    /// The value of `channel`'s first element in the scan starting at `scan`
    /// (`scanBytes()` long), shifted, masked and sign-extended.
    static std::int64_t value(const Channel &channel, const char *scan);

private:
    std::vector<Channel> m_channels;
    int m_scanBytes = 0;
};

} // namespace ferrick::chassistap
