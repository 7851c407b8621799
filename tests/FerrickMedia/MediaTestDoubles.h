/*
 * Test doubles for the media code's reader, processes, script runner and triggers, which record
 * what they are asked. They keep the callbacks handed to them in public members, and the test
 * invokes these to play out data, an end or a result. No process or timer is started here, so
 * nothing happens until the test makes it happen.
 */
#pragma once

#include "FerrickMedia/AdapterProcesses.h"
#include "FerrickMedia/NowPlayingReading.h"
#include "FerrickMedia/RefusableMediaReading.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace ferrick::media::test {

/// A reader that records what it is asked and lets the case deliver lines and its end.
class RecordingReader final : public RefusableMediaReading
{
public:
    // A second start replaces both callbacks. The parameters hide the members of the same name,
    // hence the this->.
    void start(std::function<void(const QString &)> onLine, std::function<void()> onTerminate) override
    {
        calls.append(QStringLiteral("start"));
        this->onLine = std::move(onLine);
        this->onTerminate = std::move(onTerminate);
    }
    // Only recorded: the callbacks stay, so a case can still deliver a line or an end after the
    // stop.
    void stop() override { calls.append(QStringLiteral("stop")); }
    void send(MediaCommand command) override { calls.append(QStringLiteral("send ") + rawValue(command)); }
    void setSpeed(double rate) override { calls.append(QStringLiteral("speed %1").arg(rate)); }
    // Tests compare these texts exactly; a whole number is written without decimals, as in "seek
    // 300".
    void seek(double seconds) override { calls.append(QStringLiteral("seek %1").arg(seconds)); }
    void refreshNow() override { calls.append(QStringLiteral("refreshNow")); }
    void refreshSoon() override { calls.append(QStringLiteral("refreshSoon")); }
    void setPanelOpen(bool open) override { calls.append(open ? QStringLiteral("panel open") : QStringLiteral("panel closed")); }
    std::optional<MediaReaderRefusal> lastRefusal() const override { return refusal; }

    QStringList calls;
    std::function<void(const QString &)> onLine;
    std::function<void()> onTerminate;
    std::optional<MediaReaderRefusal> refusal;
};

/// Processes that are never started: the case sees the command lines and ends them.
class FakeAdapterProcesses final : public AdapterProcesses
{
public:
    // One record serves both kinds of process: a stream fills onChunk and onEnd, a command fills
    // limits and done. The rest stays empty.
    struct Started {
        QString program;
        QStringList arguments;
        CommandLimits limits;
        std::function<void(const QByteArray &)> onChunk;
        std::function<void()> onEnd;
        std::function<void(const AdapterCommandOutcome &)> done;
        bool terminated = false;
        bool cancelled = false;
    };

    // Refers to a record owned by the streams list, so the FakeAdapterProcesses must outlive the
    // handle.
    class FakeStream final : public Stream
    {
    public:
        explicit FakeStream(Started &started)
            : m_started(started)
        {
        }
        // Sets a mark without calling onEnd; the case decides if and when the process ends.
        void terminate() override { m_started.terminated = true; }

    private:
        Started &m_started;
    };

    std::unique_ptr<Stream> startStream(const QString &program, const QStringList &arguments,
                                        std::function<void(const QByteArray &)> onChunk, std::function<void()> onEnd,
                                        QString *error) override
    {
        // A failed start leaves no record and writes the error through the pointer, which must not
        // be null then. The caller sees the failure as a null stream here and as an empty function
        // in runCommand.
        if (failToStart) {
            *error = QStringLiteral("No such file or directory");
            return nullptr;
        }
        // Each record has its own allocation, so its address stays the same when the vector grows;
        // the stream handles and cancel functions depend on that.
        streams.push_back(std::make_unique<Started>(Started{program, arguments, {}, std::move(onChunk), std::move(onEnd), {}}));
        return std::make_unique<FakeStream>(*streams.back());
    }
    std::function<void()> runCommand(const QString &program, const QStringList &arguments, CommandLimits limits,
                                     std::function<void(const AdapterCommandOutcome &)> done, QString *error) override
    {
        if (failToStart) {
            *error = QStringLiteral("No such file or directory");
            return {};
        }
        commands.push_back(std::make_unique<Started>(Started{program, arguments, limits, {}, {}, std::move(done)}));
        Started *started = commands.back().get();
        // Cancelling only sets the mark. The done callback is kept, so a case can still deliver an
        // outcome that comes too late.
        return [started] { started->cancelled = true; };
    }

    bool failToStart = false;
    std::vector<std::unique_ptr<Started>> streams;
    std::vector<std::unique_ptr<Started>> commands;
};

/// A runner whose runs the case answers.
class FakeRunner final : public NowPlayingScriptRunning
{
public:
    // Holds one run at a time: a new run takes the place of the callback still waiting.
    std::function<void()> run(std::function<void(const NowPlayingProcessResult &)> done) override
    {
        ++runs;
        pending = std::move(done);
        // Drops the callback, so answering after a cancel fails the assertion in answer instead of
        // reaching the caller.
        return [this] { ++cancels; pending = nullptr; };
    }
    /// Answers the run in flight.
    void answer(const NowPlayingProcessResult &result)
    {
        // Emptied before the call, because done may start the next run at once; clearing it
        // afterwards would lose that run's callback.
        auto done = std::exchange(pending, nullptr);
        ASSERT_TRUE(done) << "no run in flight";
        done(result);
    }
    void answerOutput(const QString &output) { answer({NowPlayingProcessResult::Kind::Output, output, 0}); }

    int runs = 0;
    int cancels = 0;
    std::function<void(const NowPlayingProcessResult &)> pending;
};

/// Triggers the case fires by hand.
class FakeTriggers final : public NowPlayingTriggering
{
public:
    void start(std::function<void()> fire) override { this->fire = std::move(fire); calls.append(QStringLiteral("start")); }
    // Drops the callback, so a case must not call fire after a stop: invoking an empty
    // std::function throws.
    void stop() override { fire = nullptr; calls.append(QStringLiteral("stop")); }
    // Arms no timer and only notes which kind was asked for; the case calls fire itself when the
    // time should be up.
    void reschedule(bool afterPlaying) override
    {
        calls.append(afterPlaying ? QStringLiteral("reschedule playing") : QStringLiteral("reschedule idle"));
    }
    void cancelTimer() override { calls.append(QStringLiteral("cancelTimer")); }

    std::function<void()> fire;
    QStringList calls;
};

} // namespace ferrick::media::test
