#pragma once

#include <cstdint>
#include <vector>

namespace ferrick::stt {

/// Moves a cut back into a pause.
namespace PauseCut {

/// A cut frame at or before `limit`: the middle of the quietest 100 ms window
/// in the last 4 s before `limit` (not before `earliest`), when that window is
/// quieter than half of the last 100 ms; otherwise `limit`. `samples` holds the
/// recording from frame `base` on.
std::int64_t point(const std::vector<float> &samples, std::int64_t base, std::int64_t earliest, std::int64_t limit,
                   int sampleRate);

} // namespace PauseCut

} // namespace ferrick::stt
