#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::awake {

/// One process at one instant.
struct ProcessRecord {
    std::int32_t pid = 0;
    std::int32_t parentPID = 0;
    QString name;
    /// User plus system processor time since the process began.
    std::uint64_t cpuNanoseconds = 0;
    bool operator==(const ProcessRecord &) const = default;
};

/// Lists every process; each id at most once. Never fails as a whole.
class ProcessListing
{
public:
    ProcessListing() = default;
    ProcessListing(const ProcessListing &) = delete;
    ProcessListing &operator=(const ProcessListing &) = delete;
    virtual ~ProcessListing() = default;
    virtual std::vector<ProcessRecord> snapshot() = 0;
};

/// Whether a coding agent works at a date (seconds since 1970).
class AgentActivityReading
{
public:
    AgentActivityReading() = default;
    AgentActivityReading(const AgentActivityReading &) = delete;
    AgentActivityReading &operator=(const AgentActivityReading &) = delete;
    virtual ~AgentActivityReading() = default;
    virtual bool isWorking(double date) = 0;
};

/// The detector's memory: agents ("claude", "codex") count as working while a
/// process tree rooted at one used at least `minimumCPUShare` of a processor,
/// or gained a process, within the last `holdSeconds`.
struct AgentActivityDetector {
    static constexpr double defaultHoldSeconds = 120;
    static constexpr double defaultMinimumCPUShare = 0.05;
    static bool isWatchedName(const QString &name);

    AgentActivityDetector(double holdSeconds = defaultHoldSeconds, double minimumCPUShare = defaultMinimumCPUShare);

    /// Updates the memory from one snapshot taken at `now` and answers. The
    /// first sample answers false; a date not after the previous one answers
    /// the previous answer and stores nothing.
    bool observe(const std::vector<ProcessRecord> &records, double now);

    double holdSeconds;
    double minimumCPUShare;
    std::map<std::int32_t, std::uint64_t> previousCPU;
    std::optional<double> previousTime;
    std::optional<double> lastActivity;
    bool working = false;
};

/// The production reading: a listing and a detector.
class AgentActivityMonitor final : public AgentActivityReading
{
public:
    AgentActivityMonitor(std::unique_ptr<ProcessListing> listing, AgentActivityDetector detector);
    bool isWorking(double date) override;
    const AgentActivityDetector &detector() const { return m_detector; }

private:
    std::unique_ptr<ProcessListing> m_listing;
    AgentActivityDetector m_detector;
};

} // namespace ferrick::awake
