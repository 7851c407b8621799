#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::media {

/// What a command may take.
struct CommandLimits {
    double timeoutSeconds = 5;
    /// The most standard output kept; 0 keeps none.
    qsizetype maxOutputBytes = 0;
};

/// How one helper command ended.
struct AdapterCommandOutcome {
    /// The exit status; none when it was killed by a signal or did not end in time.
    std::optional<int> exitStatus;
    bool timedOut = false;
    /// Its standard output would have gone beyond the cap; it was ended.
    bool tooMuchOutput = false;
    /// Its standard output, when kept (see CommandLimits).
    QByteArray output;
    /// Its standard error, as UTF-8 (invalid sequences replaced).
    QString errorText;
};

/// Starts the now-playing helper's processes. Every callback comes on the main
/// thread, and none after the object that asked is gone (the callbacks carry
/// their own guards). Main thread.
class AdapterProcesses
{
public:
    /// A running stream; destroying it does not stop the process.
    class Stream
    {
    public:
        virtual ~Stream() = default;
        /// Stops delivering output, then SIGTERM, and SIGKILL a second later
        /// when it still runs; it is reaped either way.
        virtual void terminate() = 0;
    };

    virtual ~AdapterProcesses() = default;

    /// Runs `program` with `arguments`; each chunk of standard output goes to
    /// `onChunk`, and `onEnd` once after the last. Null, with `error` set, when
    /// it cannot start.
    virtual std::unique_ptr<Stream> startStream(const QString &program, const QStringList &arguments,
                                                std::function<void(const QByteArray &)> onChunk,
                                                std::function<void()> onEnd, QString *error) = 0;
    /// Runs one command; one still running after the time-out, or writing more
    /// than the output cap, is ended as Stream::terminate() does and reported so.
    /// Returns an action that ends it early (`done` is then not called); empty,
    /// with `error` set, when it cannot start (`done` is then never called).
    virtual std::function<void()> runCommand(const QString &program, const QStringList &arguments,
                                             CommandLimits limits,
                                             std::function<void(const AdapterCommandOutcome &)> done,
                                             QString *error) = 0;

protected:
    AdapterProcesses() = default;
    AdapterProcesses(const AdapterProcesses &) = delete;
    AdapterProcesses &operator=(const AdapterProcesses &) = delete;
};

} // namespace ferrick::media
