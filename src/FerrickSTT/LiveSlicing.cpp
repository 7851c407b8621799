/*
 * Decides whether the open piece of a frame buffer can end yet, and at which frame. cut() turns
 * the time settings into frame counts, measures the piece through windowLevels(), then tries the
 * maximum length first and a pause second. No state is kept between calls: each one measures again
 * from openFrom to the end of the buffer.
 */
#include "FerrickSTT/LiveSlicing.h"

#include "FerrickSTT/PauseCut.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ferrick::stt::LiveSlicing {

namespace {

// A product of seconds and a rate as a frame count; none when it is not a
// finite number that fits.
std::optional<std::int64_t> frameCount(double seconds, int sampleRate)
{
    const double value = seconds * double(sampleRate);
    // Half the 64-bit range leaves room to add the result to a frame index without overflow; NaN
    // and infinity fail the first test.
    if (!std::isfinite(value) || std::abs(value) > double(std::numeric_limits<std::int64_t>::max() / 2))
        return std::nullopt;
    return std::int64_t(value);
}

} // namespace

std::vector<float> windowLevels(const std::vector<float> &frames, std::int64_t from, std::int64_t window)
{
    std::vector<float> levels;
    const auto count = std::int64_t(frames.size());
    if (window <= 0 || from < 0)
        return levels;
    for (std::int64_t start = from; start + window <= count; start += window) {
        float sum = 0;
        for (std::int64_t i = start; i < start + window; ++i)
            sum += frames[std::size_t(i)] * frames[std::size_t(i)];
        levels.push_back(std::sqrt(sum / float(window)));
    }
    return levels;
}

std::optional<std::int64_t> cut(const std::vector<float> &frames, std::int64_t openFrom, const Parameters &parameters)
{
    const auto count = std::int64_t(frames.size());
    if (openFrom < 0 || openFrom >= count)
        return std::nullopt;
    const std::int64_t product = std::int64_t(parameters.windowMilliseconds) * parameters.sampleRate;
    // 30 ms at 16000 Hz gives 480000 / 1000 = 480 frames; a product under 1000 becomes a one-frame
    // window, so windowLevels() can still advance.
    const std::int64_t window = product < 1000 ? 1 : product / 1000;
    const auto levels = windowLevels(frames, openFrom, window);
    if (levels.empty())
        return std::nullopt;

    const auto maxFrames = frameCount(parameters.maximumSliceSeconds, parameters.sampleRate);
    const auto minFrames = frameCount(parameters.minimumSliceSeconds, parameters.sampleRate);
    const auto searchFrames = frameCount(parameters.forcedSearchSeconds, parameters.sampleRate);
    if (!maxFrames || !minFrames || !searchFrames)
        return std::nullopt;
    const std::int64_t available = count - openFrom;
    const float peak = *std::max_element(levels.begin(), levels.end());

    if (available >= *maxFrames) {
        const std::int64_t limit = openFrom + *maxFrames;
        if (parameters.forcedSearchSeconds <= 0)
            return limit;
        // With 4 s at 16000 Hz the search starts 64000 frames before the limit, but not before the
        // piece itself.
        const std::int64_t earliest = std::max(openFrom, limit - *searchFrames);
        return PauseCut::point(frames, 0, earliest, limit, parameters.sampleRate);
    }

    if (peak < 0.002f)
        return std::nullopt;
    // 0.5 s in windows of 30 ms is 16.67, rounded up to 17 quiet windows.
    const double pauseWindowsValue = std::ceil(parameters.pauseSeconds * 1000.0 / parameters.windowMilliseconds);
    if (!std::isfinite(pauseWindowsValue))
        return std::nullopt;
    const auto pauseWindows = std::int64_t(pauseWindowsValue);
    // A peak of 0.2 sets the threshold at 0.02; a peak of 0.01 would give 0.001, so the floor of
    // 0.004 applies.
    const float threshold = std::max(0.1f * peak, 0.004f);

    bool heardLoud = false;
    std::int64_t quietRun = 0;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const bool quiet = levels[k] < threshold;
        if (quiet) {
            if (heardLoud)
                ++quietRun;
            continue;
        }
        // The cut falls at the start of the loud window that ends the pause, so the whole pause
        // stays with the closed piece.
        if (heardLoud && quietRun >= pauseWindows && quietRun > 0 && std::int64_t(k) * window >= *minFrames)
            return openFrom + std::int64_t(k) * window;
        heardLoud = true;
        quietRun = 0;
    }
    const bool endsQuiet = levels.back() < threshold;
    if (endsQuiet) {
        if (heardLoud && quietRun >= pauseWindows && available >= *minFrames)
            return count;
        return std::nullopt;
    }
    if (pauseWindows <= 0 && available >= *minFrames)
        return count;
    return std::nullopt;
}

} // namespace ferrick::stt::LiveSlicing
