#pragma once

#include <QString>

#include <functional>

namespace ferrick::media {

/// How one run of the helper's one-shot `read` ended.
struct NowPlayingProcessResult {
    enum class Kind { Output, Failed, TimedOut, CouldNotLaunch, TooMuchOutput, Cancelled };
    Kind kind = Kind::Output;
    /// Standard output (Output).
    QString output;
    /// The exit status (Failed); -1 when it was killed or its output could not be read.
    int status = 0;
    friend bool operator==(const NowPlayingProcessResult &, const NowPlayingProcessResult &) = default;
};

/// One parsed answer of the one-shot read.
struct NowPlayingReading {
    enum class Kind { Line, NothingPlaying, Unreadable };
    Kind kind = Kind::Unreadable;
    /// A now-playing line (Line).
    QString line;
    friend bool operator==(const NowPlayingReading &, const NowPlayingReading &) = default;
};

/// Runs the one-shot read once. `done` comes on the main thread; the returned
/// action cancels the run (its process ends, `done` gets Cancelled unless it
/// was already called).
class NowPlayingScriptRunning
{
public:
    virtual ~NowPlayingScriptRunning() = default;
    virtual std::function<void()> run(std::function<void(const NowPlayingProcessResult &)> done) = 0;
};

/// What makes the one-shot reader read again: a player reporting a change,
/// and a one-shot poll timer. Main thread.
class NowPlayingTriggering
{
public:
    virtual ~NowPlayingTriggering() = default;
    /// Begins calling `fire`; an earlier start is stopped first.
    virtual void start(std::function<void()> fire) = 0;
    /// Ends everything; `fire` is not called again.
    virtual void stop() = 0;
    /// Arms the timer for the poll interval after a read, replacing any armed one.
    virtual void reschedule(bool afterPlaying) = 0;
    /// Disarms the timer; player reports keep firing.
    virtual void cancelTimer() = 0;
};

/// The poll interval after a read: 5 s while playing, 15 s otherwise.
namespace NowPlayingPollPolicy {
inline double interval(bool playing)
{
    return playing ? 5 : 15;
}
} // namespace NowPlayingPollPolicy

} // namespace ferrick::media
