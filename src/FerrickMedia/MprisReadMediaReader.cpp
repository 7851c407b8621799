/*
 * Produces now-playing lines by running a short read whenever a trigger, a command or the opening
 * panel asks for one. Each answer is parsed, passed on as a line and used to set the next poll.
 * Commands go to another reader and are followed by a delayed read. The running flag and the
 * generation number decide whether a late answer or task still counts, since callbacks may stop or
 * restart the reader.
 */
#include "FerrickMedia/MprisReadMediaReader.h"

#include "FerrickMedia/MprisReadParser.h"
#include "FerrickMedia/NowPlayingDecoder.h"
#include "Platform/Clock.h"

#include <algorithm>

namespace ferrick::media {

// The limit is raised to at least 1 and the delay to at least 0, whatever the caller passes.
MprisReadMediaReader::MprisReadMediaReader(NowPlayingScriptRunning &runner, MediaReading &commands,
                                           NowPlayingTriggering &triggers, platform::MainQueue &mainQueue,
                                           const platform::Clock &clock, int failureLimit, double commandSettle)
    : m_runner(runner)
    , m_commands(commands)
    , m_triggers(triggers)
    , m_mainQueue(mainQueue)
    , m_clock(clock)
    , m_failureLimit(std::max(failureLimit, 1))
    , m_commandSettle(std::max(commandSettle, 0.0))
    , m_alive(std::make_shared<MprisReadMediaReader *>(this))
{
}

MprisReadMediaReader::~MprisReadMediaReader()
{
    stop();
}

void MprisReadMediaReader::start(std::function<void(const QString &)> onLine, std::function<void()> onTerminate)
{
    // Ends an earlier run first. It must come before the callbacks are stored, because stop()
    // clears them.
    stop();
    m_onLine = std::move(onLine);
    m_onTerminate = std::move(onTerminate);
    m_failureCount = 0;
    m_lastRefusal.reset();
    // Must be set before the first read below, since refreshNow() does nothing while the reader is
    // stopped.
    m_isRunning = true;
    const std::weak_ptr<MprisReadMediaReader *> alive = m_alive;
    m_triggers.start([alive] {
        if (const auto self = alive.lock())
            (*self)->refreshNow();
    });
    refreshNow();
}

void MprisReadMediaReader::stop()
{
    m_isRunning = false;
    // Raised before the cancel call, so an answer delivered during cancelling is already out of
    // date.
    ++m_generation;
    if (auto cancel = std::exchange(m_inFlight, nullptr))
        cancel();
    m_readAgain = false;
    m_postCommandRead.reset();
    m_triggers.stop();
    m_onLine = nullptr;
    m_onTerminate = nullptr;
}

void MprisReadMediaReader::send(MediaCommand command)
{
    m_commands.send(command);
    // Reading at once could still show the state from before the command, so the read is delayed.
    refreshSoon();
}

void MprisReadMediaReader::setSpeed(double rate)
{
    m_commands.setSpeed(rate);
    refreshSoon();
}

void MprisReadMediaReader::seek(double seconds)
{
    m_commands.seek(seconds);
    refreshSoon();
}

void MprisReadMediaReader::refreshNow()
{
    if (!m_isRunning)
        return;
    if (m_inFlight) {
        // A flag, not a count: five requests during one read lead to a single further read.
        m_readAgain = true;
        return;
    }
    const quint64 generation = m_generation;
    const std::weak_ptr<MprisReadMediaReader *> alive = m_alive;
    // Marks the read as in flight before the runner can answer.
    const quint64 read = ++m_readSerial;
    // An empty placeholder, needed because a runner that answers inside run() would otherwise find
    // no read to clear.
    m_inFlight = [] {};
    auto cancel = m_runner.run([alive, generation](const NowPlayingProcessResult &result) {
        const auto self = alive.lock();
        if (!self)
            return;
        MprisReadMediaReader &reader = **self;
        if (!reader.m_isRunning || reader.m_generation != generation)
            return;
        reader.accept(result);
        // The line callback may have stopped or restarted the reader, and a restarted one has its
        // own read in flight that must not be cleared. The flight ends only after accept(), so a
        // refresh asked for in that callback becomes the follow-up read.
        if (reader.m_isRunning && reader.m_generation == generation) {
            reader.m_inFlight = nullptr;
            if (std::exchange(reader.m_readAgain, false))
                reader.refreshNow();
        }
    });
    // The runner may already have answered (and cleared the flight, or begun the next read).
    if (m_inFlight && m_readSerial == read)
        m_inFlight = std::move(cancel);
}

void MprisReadMediaReader::accept(const NowPlayingProcessResult &result)
{
    using Kind = NowPlayingProcessResult::Kind;
    switch (result.kind) {
    // A cancelled read is neither a success nor a failure and leaves the count alone.
    case Kind::Cancelled:
        return;
    case Kind::TimedOut:
        fail(MediaReaderRefusal::TimedOut);
        return;
    case Kind::Failed:
    case Kind::CouldNotLaunch:
    case Kind::TooMuchOutput:
        fail(MediaReaderRefusal::CouldNotRun);
        return;
    case Kind::Output:
        break;
    }
    const NowPlayingReading reading = MprisReadParser::parse(result.output);
    if (reading.kind == NowPlayingReading::Kind::Unreadable) {
        fail(MediaReaderRefusal::UnreadableAnswer);
        return;
    }
    // One readable answer, even an idle one, starts the count again, so only failures in a row add
    // up.
    m_failureCount = 0;
    const quint64 generation = m_generation;
    bool playing = false;
    QString line = idleLine();
    if (reading.kind == NowPlayingReading::Kind::Line) {
        line = reading.line;
        // Decoded only to learn whether something plays, which sets the polling; the line itself
        // is passed on unchanged. One that does not decode counts as not playing.
        const std::optional<TrackInfo> track = NowPlayingDecoder::decode(line, m_clock.now());
        playing = track && track->isPlaying;
    }
    if (m_onLine)
        m_onLine(line);
    // Checked again because the callback above may have stopped or restarted the reader.
    if (m_isRunning && m_generation == generation && m_isPanelOpen)
        m_triggers.reschedule(playing);
}

void MprisReadMediaReader::fail(MediaReaderRefusal refusal)
{
    // With a limit of 3, the first two failures only reschedule, even while the panel is closed,
    // and the third gives up.
    if (++m_failureCount < m_failureLimit) {
        m_triggers.reschedule(true);
        return;
    }
    // Set before the terminate callback runs, so the callback can already ask for the reason.
    m_lastRefusal = refusal;
    m_isRunning = false;
    m_readAgain = false;
    m_inFlight = nullptr;
    m_postCommandRead.reset();
    m_triggers.stop();
    m_onLine = nullptr;
    // Moved out before the call, so the callback may start() the reader again without replacing
    // the function that is running.
    auto terminate = std::exchange(m_onTerminate, nullptr);
    if (terminate)
        terminate();
}

void MprisReadMediaReader::refreshSoon()
{
    if (!m_isRunning)
        return;
    // Each new command replaces the waiting read: with a 0.5 s delay, commands at 0 s and 0.3 s
    // lead to one read at about 0.8 s.
    m_postCommandRead.reset();
    const quint64 generation = m_generation;
    const std::weak_ptr<MprisReadMediaReader *> alive = m_alive;
    m_postCommandRead = platform::ScheduledTask(
        m_mainQueue, m_mainQueue.postAfter(m_commandSettle, [alive, generation] {
            const auto self = alive.lock();
            if (!self || !(*self)->m_isRunning || (*self)->m_generation != generation)
                return;
            // Forget the id without cancelling: this task is running.
            platform::ScheduledTask done = std::move((*self)->m_postCommandRead);
            (*self)->refreshNow();
        }));
}

void MprisReadMediaReader::setPanelOpen(bool open)
{
    if (open == m_isPanelOpen)
        return;
    // Set before the read, whose answer restarts polling only if the panel counts as open. The
    // flag is kept while the reader is stopped and survives stop() and start().
    m_isPanelOpen = open;
    if (open)
        refreshNow();
    else
        m_triggers.cancelTimer();
}

} // namespace ferrick::media
