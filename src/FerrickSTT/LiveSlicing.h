#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ferrick::stt {

/// Where the open piece of a live dictation ends, from the audio received so
/// far: a pause cut (a long enough pause once the piece has its minimum
/// length) or a forced cut at the maximum length, moved back to a nearby quiet
/// point. Pure; callable from any thread.
namespace LiveSlicing {

struct Parameters {
    double minimumSliceSeconds = 15.0;
    double pauseSeconds = 0.5;
    double maximumSliceSeconds = 15.0;
    int windowMilliseconds = 30;
    int sampleRate = 16000;
    /// How far before the forced-cut point a quiet point may be taken; 0 or
    /// less cuts exactly at the maximum.
    double forcedSearchSeconds = 4.0;

    /// What the dictation reader uses.
    static Parameters reader() { return {}; }
    bool operator==(const Parameters &) const = default;
};

/// The RMS level of each complete window of `window` frames from `from` on; a
/// shorter remainder is ignored.
std::vector<float> windowLevels(const std::vector<float> &frames, std::int64_t from, std::int64_t window);

/// The absolute index of the first frame after the open piece starting at
/// `openFrom`, or none while the piece stays open. Parameters whose products
/// are not finite or do not fit a frame count never cut.
std::optional<std::int64_t> cut(const std::vector<float> &frames, std::int64_t openFrom, const Parameters &parameters);

} // namespace LiveSlicing

} // namespace ferrick::stt
