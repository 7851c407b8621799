/*
 * Runs the helper's `read` command and turns its outcome into one result. The callback sits in a
 * shared cell that completion, launch failure and cancelling each empty before calling it, so the
 * first one reports and the others find nothing. Without a helper path the result is reported
 * before run() returns.
 */
#include "FerrickMedia/LiveMprisReadRunner.h"

#include "FerrickMedia/AdapterProcesses.h"

#include <QStringDecoder>

#include <algorithm>
#include <memory>

namespace ferrick::media {

LiveMprisReadRunner::LiveMprisReadRunner(AdapterProcesses &processes,
                                         std::function<std::optional<QString>()> helperPath, double timeout,
                                         qsizetype maxOutputBytes)
    : m_processes(processes)
    , m_helperPath(std::move(helperPath))
    , m_timeout(std::max(timeout, 0.0))
    , m_maxOutputBytes(std::max<qsizetype>(maxOutputBytes, 0))
{
}

std::function<void()> LiveMprisReadRunner::run(std::function<void(const NowPlayingProcessResult &)> done)
{
    using Kind = NowPlayingProcessResult::Kind;
    const std::optional<QString> helper = m_helperPath ? m_helperPath() : std::nullopt;
    if (!helper) {
        done({Kind::CouldNotLaunch, {}, 0});
        return [] {};
    }
    auto pending = std::make_shared<std::function<void(const NowPlayingProcessResult &)>>(std::move(done));
    QString error;
    // LiveAdapterProcesses discards output unreported when the limit is 0, so at least 1 is
    // passed. With a cap of 0, a single byte gets through and the size check below then reports it
    // as too much.
    std::function<void()> cancel = m_processes.runCommand(
        *helper, {QStringLiteral("read")}, CommandLimits{m_timeout, std::max<qsizetype>(m_maxOutputBytes, 1)},
        [pending, cap = m_maxOutputBytes](const AdapterCommandOutcome &outcome) {
            auto done = std::exchange(*pending, nullptr);
            if (!done)
                return;
            // Tested before the exit status, because a timed-out command has none and would
            // otherwise be reported as failed with -1.
            if (outcome.timedOut)
                done({Kind::TimedOut, {}, 0});
            else if (outcome.tooMuchOutput || outcome.output.size() > cap)
                done({Kind::TooMuchOutput, {}, 0});
            else if (!outcome.exitStatus)
                done({Kind::Failed, {}, -1});
            else if (*outcome.exitStatus != 0)
                done({Kind::Failed, {}, *outcome.exitStatus});
            else
                done({Kind::Output, QStringDecoder(QStringDecoder::Utf8).decode(outcome.output), 0});
        },
        &error);
    if (!cancel) {
        if (auto done = std::exchange(*pending, nullptr))
            done({Kind::CouldNotLaunch, {}, 0});
        return [] {};
    }
    return [pending, cancel] {
        cancel();
        if (auto done = std::exchange(*pending, nullptr))
            done({Kind::Cancelled, {}, 0});
    };
}

} // namespace ferrick::media
