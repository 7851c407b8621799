#pragma once

#include "FerrickAudio/MixerPolicy.h"
#include "Platform/ProcessStartTime.h"
#include "Platform/SoundServer.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace ferrick::platform {
class Logger;
}

namespace ferrick::audio {

/// What a lane changed on one stream, so that it can be put back.
struct HeldStream {
    quint32 stream = 0;
    qint64 pid = 0;
    quint64 startTime = 0;
    quint32 sink = 0;
    std::vector<quint32> volume;
    bool muted = false;
    /// The stream played on the default output when it was taken: it is put
    /// back on whatever the default is then.
    bool followedDefault = false;
    QString memoryKey;
    friend bool operator==(const HeldStream &, const HeldStream &) = default;
};

/// The streams held by every lane and the stream-memory entries as they were
/// before the mixer touched them, kept in a 0600 file in the runtime folder.
/// A stream or entry a lane could not put back while the server was out of
/// reach stays here, owed, and settle() puts it back once the server answers
/// again; after a crash the next start takes over what the file lists and
/// does the same. Only on the server run the streams were held on (its
/// cookie), and only for the same stream of the same process. Thread-safe.
class HeldStreamLedger
{
public:
    /// `path` empty: nothing is written (tests).
    explicit HeldStreamLedger(QString path);

    void hold(const HeldStream &held);
    void forget(quint32 stream);
    /// A held stream its lane let go of without putting it back (the server
    /// was out of reach): settle() puts it back, its memory entry too.
    void owe(quint32 stream);
    /// An entry whose write-back failed: settle() writes it back.
    void oweMemory(const QString &key);
    /// Whether anything waits for settle().
    bool owes() const;
    /// Remembers the entry as it was before any change (the first call per key wins).
    void rememberMemory(const QString &key, const std::optional<platform::StreamMemoryEntry> &entry);
    bool hasMemory(const QString &key) const;
    std::optional<platform::StreamMemoryEntry> memory(const QString &key) const;
    /// Forgets a key's entry once no held stream uses it and nothing is owed for it.
    void forgetUnusedMemory();

    /// At start, before any lane: takes over what an earlier run's file lists
    /// as owed and settles it. Returns the number of streams put back.
    int recover(platform::SoundServer &server, const platform::ProcessStartTimeReader &startTime);
    /// Puts back what is owed when the server is the run it was held on and
    /// drops it for another run (whose numbers name other streams); what the
    /// server refuses stays owed. Returns the number of streams put back.
    int settle(platform::SoundServer &server, const platform::ProcessStartTimeReader &startTime);
    /// Puts one stream back (sink, volume, mute); false when the server refused.
    static bool putBack(platform::SoundServer &server, const HeldStream &held, const QList<platform::SoundStream> &now);

private:
    void save() const; // with m_mutex held

    QString m_path;
    mutable std::mutex m_mutex;
    /// The server run the streams were held on; 0 before the server answered.
    quint32 m_cookie = 0;
    std::map<quint32, HeldStream> m_streams;
    std::set<quint32> m_owedStreams;
    std::set<QString> m_owedMemory;
    std::map<QString, std::optional<platform::StreamMemoryEntry>> m_memory;
};

/// One application's lane: it holds the process's streams (later ones too),
/// plays them at the lane's gain (the stream's own volume times the gain,
/// muted at 0) on the requested output, and puts each back as it was when
/// released. Start, stop, route changes and syncs run on the lane queue; the
/// gain is set from the main thread and applied on the queue.
class MixerLane
{
public:
    MixerLane(qint64 pid, quint64 startTime, float gain, std::optional<QString> route,
              std::shared_ptr<platform::SoundServer> server, std::shared_ptr<HeldStreamLedger> ledger,
              platform::ProcessStartTimeReader startTimeReader);
    ~MixerLane();

    qint64 pid() const { return m_pid; }

    // Lane queue.
    /// The route the first start plays on (resolved on the lane queue).
    void setInitialRoute(std::optional<QString> route) { m_route = std::move(route); }
    bool start();
    /// Puts every held stream back; false when one was refused (retry later).
    bool stop();
    bool retryRelease();
    bool performQueuedRouteChange(const std::optional<QString> &route);
    void applyGain();
    /// Applies the gain once a reserved application reaches the queue.
    void applyQueuedGain();
    /// Takes the process's new streams; true when the server moved a held
    /// stream off its output (the output went away).
    bool sync();

    // Main thread.
    void setGain(float gain);
    /// True when no gain application is queued yet (and marks one queued):
    /// a burst of changes (a slider drag) is applied once, with the last gain.
    bool reserveGainApplication();
    void reserveRouteChange();
    bool isFollowingSystemFallback() const;
    /// Whether the last rebuild could not read the system default output and
    /// kept the lane where the default last was: it is to be routed again
    /// once the default can be read.
    bool missedTheDefault() const { return m_missedDefault.load(std::memory_order_acquire); }
    MixerLaneStatus laneStatus() const;
    int streamCount() const;
    std::optional<QString> outputToken() const;

private:
    enum class State { Idle, Running, Failed, Stopped };

    bool rebuild();
    bool fail(const QString &message);
    void recordError(const QString &message);
    bool claim(const QList<platform::SoundStream> &streams, std::optional<quint32> defaultSink);
    bool moveAll(quint32 sink, const QList<platform::SoundSink> &sinks);
    /// The default output's sink (none when the server names none of
    /// `sinks`), or nothing when the server's answer could not be read.
    std::optional<std::optional<quint32>> defaultSinkIndex(const QList<platform::SoundSink> &sinks) const;
    bool releaseHeld();
    void writeBackMemory();
    /// Writes `key`'s entry back as it was; one the server refused is owed.
    void writeMemory(const QString &key);
    /// Stops holding these streams, in the ledger too.
    void letGo(const std::vector<quint32> &streams);
    void publish();

    const qint64 m_pid;
    const quint64 m_startTime;
    std::shared_ptr<platform::SoundServer> m_server;
    std::shared_ptr<HeldStreamLedger> m_ledger;
    platform::ProcessStartTimeReader m_startTimeReader;

    // Lane queue only.
    std::optional<QString> m_route;
    State m_state = State::Idle;
    std::optional<quint32> m_active;
    // The default output as last read: an unreadable default is taken as
    // unchanged, never as none.
    std::optional<quint32> m_lastDefault;
    std::map<quint32, HeldStream> m_held;
    std::map<quint32, quint32> m_expectedSink;

    std::atomic<quint32> m_gainBits;
    std::atomic<int> m_queuedRoutes{0};
    std::atomic<bool> m_gainQueued{false};
    std::atomic<bool> m_fallback{false};
    std::atomic<bool> m_missedDefault{false};
    mutable std::mutex m_statusMutex;
    MixerLaneStatus m_status;
    int m_streamCount = 0; // guarded by m_statusMutex
};

} // namespace ferrick::audio
