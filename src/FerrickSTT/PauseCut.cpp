/*
 * Looks for a pause by comparing the mean energy of sliding 100 ms windows, built from 10 ms hops,
 * with that of the last window before the limit.
 */
#include "FerrickSTT/PauseCut.h"

#include <algorithm>

namespace ferrick::stt::PauseCut {

std::int64_t point(const std::vector<float> &samples, std::int64_t base, std::int64_t earliest, std::int64_t limit,
                   int sampleRate)
{
    const std::int64_t r = sampleRate;
    if (r <= 0 || limit < earliest)
        return limit;
    const std::int64_t from = std::max(earliest, limit - 4 * r);
    const std::int64_t hop = r * 10 < 1000 ? 1 : r * 10 / 1000;
    // Too short a range, or one that starts before the samples do, keeps the cut at limit.
    if (!(limit - from >= 10 * hop && from >= base && limit >= base))
        return limit;
    if (static_cast<std::int64_t>(samples.size()) < limit - base)
        return limit;

    const std::int64_t hops = (limit - from) / hop;
    const std::int64_t origin = limit - hops * hop;
    std::vector<double> energy(static_cast<size_t>(hops));
    for (std::int64_t h = 0; h < hops; ++h) {
        double sum = 0;
        const std::int64_t start = origin + h * hop - base;
        for (std::int64_t i = 0; i < hop; ++i) {
            const double s = samples[static_cast<size_t>(start + i)];
            sum += s * s;
        }
        energy[static_cast<size_t>(h)] = sum / static_cast<double>(hop);
    }
    const auto windowMean = [&](std::int64_t position) {
        double sum = 0;
        for (std::int64_t k = 0; k < 10; ++k)
            sum += energy[static_cast<size_t>(position + k)];
        return sum / 10.0;
    };
    const double reference = windowMean(hops - 10);
    double best = reference;
    std::int64_t cut = limit;
    for (std::int64_t position = 0; position + 10 <= hops; ++position) {
        const double score = windowMean(position);
        // On a tie the later window wins, which keeps the cut close to limit.
        if (score <= best) {
            best = score;
            // At 16 kHz a hop is 160 frames. With 400 hops, position 200 puts the cut 195 hops, or
            // 31200 frames, before limit.
            cut = origin + (position + 5) * hop;
        }
    }
    // The strict comparison also keeps limit when everything is digital silence, as 0 is not below
    // 0.
    return best < reference / 2 ? cut : limit;
}

} // namespace ferrick::stt::PauseCut
