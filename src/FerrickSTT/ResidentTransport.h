#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ferrick::stt {

/// The speech engine's handle on one running worker process. Knows nothing of
/// frames, ids or "READY"; the engine does.
class ResidentTransport
{
public:
    virtual ~ResidentTransport() = default;

    /// Whether the worker process is still running.
    virtual bool isRunning() const = 0;
    /// Sends bytes to the worker's standard input. False when the worker is not
    /// running, has closed its input, or the pipe stayed full too long.
    virtual bool write(const QByteArray &bytes) = 0;
    /// The next line of the worker's standard output (without its line feed), or
    /// none on a time-out or at the end of output (tell them apart by isRunning()).
    virtual std::optional<QString> readLine(double timeoutSeconds) = 0;
    /// Ends the worker. Safe from any thread, more than once.
    virtual void terminate() = 0;
    /// How the worker ended, for failure texts; empty while it runs.
    virtual QString diagnostics() const = 0;
    /// The status the worker passed to exit(); none while it runs or when a
    /// signal ended it.
    virtual std::optional<int> exitCode() const = 0;
};

} // namespace ferrick::stt
