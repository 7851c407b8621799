#pragma once

#include "FerrickMedia/NowPlayingReading.h"

#include <QString>

#include <optional>

namespace ferrick::media {

class AdapterProcesses;

/// Runs the helper's one-shot `read` under a time-out (the process is ended
/// with SIGTERM, then SIGKILL a second later) and an output cap (more is
/// refused, never cut). Main thread.
class LiveMprisReadRunner final : public NowPlayingScriptRunning
{
public:
    static constexpr double defaultTimeout = 5;
    static constexpr qsizetype defaultMaxOutputBytes = 65536;

    LiveMprisReadRunner(AdapterProcesses &processes, std::function<std::optional<QString>()> helperPath,
                        double timeout = defaultTimeout, qsizetype maxOutputBytes = defaultMaxOutputBytes);

    std::function<void()> run(std::function<void(const NowPlayingProcessResult &)> done) override;

private:
    AdapterProcesses &m_processes;
    std::function<std::optional<QString>()> m_helperPath;
    double m_timeout;
    qsizetype m_maxOutputBytes;
};

} // namespace ferrick::media
