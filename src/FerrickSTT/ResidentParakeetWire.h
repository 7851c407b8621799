#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace ferrick::stt {

/// The speech worker's frames: the request the app writes, the reply line it reads.
namespace ResidentParakeetWire {

/// The worker refuses frames with more samples than this (60 s at 16 kHz).
inline constexpr std::uint32_t maxSamplesPerFrame = 960000;

/// One frame: the id, the sample count, then every sample's float bits, all
/// little-endian; exactly 8 + 4 x count bytes. The count must fit 32 bits.
QByteArray request(std::uint32_t id, std::span<const float> samples);

/// A reply line, "<id>\t<text>" (the line break already cut off).
struct Reply {
    std::uint32_t id = 0;
    /// The text after the first TAB, as the worker wrote it.
    QString text;
};

/// The reply a line holds; none when it does not start with a decimal id
/// (no more than 32 bits) and a TAB.
std::optional<Reply> reply(const QString &line);

} // namespace ResidentParakeetWire

} // namespace ferrick::stt
