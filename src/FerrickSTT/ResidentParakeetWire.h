#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>

namespace ferrick::stt {

/// The request frame of the speech worker.
namespace ResidentParakeetWire {

/// The worker refuses frames with more samples than this (60 s at 16 kHz).
inline constexpr std::uint32_t maxSamplesPerFrame = 960000;

/// One frame: the id, the sample count, then every sample's float bits, all
/// little-endian; exactly 8 + 4 x count bytes. The count must fit 32 bits.
QByteArray request(std::uint32_t id, std::span<const float> samples);

} // namespace ResidentParakeetWire

} // namespace ferrick::stt
