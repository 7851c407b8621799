#pragma once

#include "FerrickMedia/NowPlayingReading.h"
#include "FerrickMedia/RefusableMediaReading.h"
#include "Platform/MainQueue.h"

#include <memory>

namespace ferrick::platform {
class Clock;
}

namespace ferrick::media {

/// Reads what plays with a short run of the helper's one-shot `read` whenever
/// something may have changed: at start, when a player reports a change, on a
/// poll timer while the panel is open, shortly after each command and when
/// the panel opens. At most one run is in flight; asking again meanwhile gives
/// exactly one more. `failureLimit` failures in a row make it give up with a
/// refusal and tell `onTerminate`. Commands go to `commands`. Main thread.
class MprisReadMediaReader final : public RefusableMediaReading
{
public:
    /// The line for nothing playing (its payload has no title).
    static QString idleLine() { return QStringLiteral(R"({"type":"data","diff":true,"payload":{}})"); }

    MprisReadMediaReader(NowPlayingScriptRunning &runner, MediaReading &commands, NowPlayingTriggering &triggers,
                         platform::MainQueue &mainQueue, const platform::Clock &clock, int failureLimit,
                         double commandSettle);
    ~MprisReadMediaReader() override;

    void start(std::function<void(const QString &)> onLine, std::function<void()> onTerminate) override;
    void stop() override;
    void send(MediaCommand command) override;
    void setSpeed(double rate) override;
    void seek(double seconds) override;
    void refreshNow() override;
    void refreshSoon() override;
    void setPanelOpen(bool open) override;
    std::optional<MediaReaderRefusal> lastRefusal() const override { return m_lastRefusal; }

    bool isRunning() const { return m_isRunning; }
    bool hasReadInFlight() const { return static_cast<bool>(m_inFlight); }

private:
    void accept(const NowPlayingProcessResult &result);
    void fail(MediaReaderRefusal refusal);

    std::optional<MediaReaderRefusal> m_lastRefusal;
    NowPlayingScriptRunning &m_runner;
    MediaReading &m_commands;
    NowPlayingTriggering &m_triggers;
    platform::MainQueue &m_mainQueue;
    const platform::Clock &m_clock;
    int m_failureLimit;
    double m_commandSettle;
    int m_failureCount = 0;
    bool m_isRunning = false;
    quint64 m_generation = 0;
    std::function<void()> m_inFlight; // cancels the read in flight
    quint64 m_readSerial = 0;
    bool m_readAgain = false;
    platform::ScheduledTask m_postCommandRead;
    bool m_isPanelOpen = false;
    std::function<void(const QString &)> m_onLine;
    std::function<void()> m_onTerminate;
    std::shared_ptr<MprisReadMediaReader *> m_alive;
};

} // namespace ferrick::media
