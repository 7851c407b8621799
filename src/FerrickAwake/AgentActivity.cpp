/*
 * Decides whether watched agents are busy by comparing successive process snapshots. The monitor
 * passes each fresh listing to the detector, which keeps the last sample's processor times and
 * date. Every watched process is the root of a tree whose usage since that sample is summed, and
 * enough usage or a new process renews the hold.
 */
#include "FerrickAwake/AgentActivity.h"

#include <set>
#include <unordered_map>

namespace ferrick::awake {

bool AgentActivityDetector::isWatchedName(const QString &name)
{
    return name == QLatin1String("claude") || name == QLatin1String("codex");
}

AgentActivityDetector::AgentActivityDetector(double holdSeconds, double minimumCPUShare)
    : holdSeconds(holdSeconds)
    , minimumCPUShare(minimumCPUShare)
{
}

bool AgentActivityDetector::observe(const std::vector<ProcessRecord> &records, double now)
{
    // A date that has not advanced would make the elapsed time zero or negative, and the share
    // below is divided by it.
    if (previousTime && !(now > *previousTime))
        return working;
    std::map<std::int32_t, std::uint64_t> current;
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> children;
    children.reserve(records.size());
    for (const ProcessRecord &record : records) {
        current[record.pid] = record.cpuNanoseconds;
        children[record.parentPID].push_back(record.pid);
    }
    if (!previousTime) {
        previousCPU = std::move(current);
        previousTime = now;
        return false;
    }
    const double elapsed = now - *previousTime;
    for (const ProcessRecord &record : records) {
        if (!isWatchedName(record.name))
            continue;
        std::vector<std::int32_t> stack{record.pid};
        std::set<std::int32_t> visited;
        double seconds = 0;
        bool newProcess = false;
        while (!stack.empty()) {
            const std::int32_t pid = stack.back();
            stack.pop_back();
            // Parent links may loop, for instance a process listed as its own parent; each id is
            // counted once per tree.
            if (!visited.insert(pid).second)
                continue;
            if (const auto kids = children.find(pid); kids != children.end())
                stack.insert(stack.end(), kids->second.begin(), kids->second.end());
            const auto now = current.find(pid);
            if (now == current.end())
                continue;
            // The full counter stands for a process not seen before, and also for an id whose
            // counter fell, since it then belongs to another process.
            std::uint64_t delta = now->second;
            if (const auto before = previousCPU.find(pid); before != previousCPU.end()) {
                if (now->second >= before->second)
                    delta = now->second - before->second;
            } else {
                newProcess = true;
            }
            seconds += double(delta) / 1e9;
        }
        // With 10 s elapsed and a minimum share of 0.05, the tree needs 0.5 s of processor time in
        // total.
        if (newProcess || seconds / elapsed >= minimumCPUShare)
            lastActivity = now;
    }
    // The hold bridges quiet spells: with 120 s, activity at 1000 still counts at 1120 but not
    // after.
    working = lastActivity && now - *lastActivity <= holdSeconds;
    previousCPU = std::move(current);
    previousTime = now;
    return working;
}

AgentActivityMonitor::AgentActivityMonitor(std::unique_ptr<ProcessListing> listing, AgentActivityDetector detector)
    : m_listing(std::move(listing))
    , m_detector(detector)
{
}

bool AgentActivityMonitor::isWorking(double date)
{
    return m_detector.observe(m_listing->snapshot(), date);
}

} // namespace ferrick::awake
