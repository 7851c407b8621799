/*
 * Encodes request frames and parses reply lines for the speech worker; the id put in a request is
 * what lets a reply be matched to it.
 */
#include "FerrickSTT/ResidentParakeetWire.h"

#include <QtEndian>

#include <bit>
#include <charconv>
#include <cstring>

namespace ferrick::stt::ResidentParakeetWire {

QByteArray request(std::uint32_t id, std::span<const float> samples)
{
    const auto count = static_cast<std::uint32_t>(samples.size());
    // The buffer starts uninitialized, so the writes below must fill all of it: 3 samples make 20
    // bytes.
    QByteArray frame(qsizetype(8 + 4 * std::size_t(count)), Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(frame.data());
    qToLittleEndian<quint32>(id, out);
    qToLittleEndian<quint32>(count, out + 4);
    if constexpr (std::endian::native == std::endian::little) {
        // An empty span may have no data pointer, which memcpy must never be given.
        if (count > 0)
            std::memcpy(out + 8, samples.data(), 4 * std::size_t(count));
    } else {
        for (std::uint32_t i = 0; i < count; ++i)
            qToLittleEndian<quint32>(std::bit_cast<quint32>(samples[i]), out + 8 + 4 * std::size_t(i));
    }
    return frame;
}

std::optional<Reply> reply(const QString &line)
{
    const qsizetype tab = line.indexOf(u'\t');
    // Covers both a missing TAB (-1) and an empty id (0).
    if (tab <= 0)
        return std::nullopt;
    const QByteArray digits = QStringView(line).left(tab).toLatin1();
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(digits.constData(), digits.constData() + digits.size(), id);
    // The whole field must be digits: "12x" stops early, and 4294967296 is out of range for 32
    // bits.
    if (error != std::errc() || end != digits.constData() + digits.size())
        return std::nullopt;
    return Reply{id, line.mid(tab + 1)};
}

} // namespace ferrick::stt::ResidentParakeetWire
