/*
 * Chooses safe mode when the newest runs of this build all ended unexpectedly and quickly. Other
 * builds and old runs are ignored.
 */
#include "FerrickCore/LaunchGuardPolicy.h"

#include <algorithm>

namespace ferrick::core::LaunchGuardPolicy {

LaunchMode mode(const QList<LaunchRun> &runs, const QString &build, double now)
{
    QList<LaunchRun> recent;
    for (const auto &run : runs)
        if (run.build == build && run.end >= now - forgetAfterSeconds)
            recent.append(run);
    // Newest start first, so the loop below examines the latest runs.
    std::stable_sort(recent.begin(), recent.end(),
                     [](const LaunchRun &a, const LaunchRun &b) { return a.start > b.start; });
    if (recent.size() < shortRunsBeforeSafeMode)
        return LaunchMode::Normal;
    for (int i = 0; i < shortRunsBeforeSafeMode; ++i) {
        const auto &run = recent[i];
        // One orderly or long enough run breaks the streak; lasting exactly `shortRunSeconds`
        // counts as long enough.
        if (run.ending != LaunchRun::Ending::Unexpected || !(run.duration() < shortRunSeconds))
            return LaunchMode::Normal;
    }
    return LaunchMode::Safe;
}

} // namespace ferrick::core::LaunchGuardPolicy
