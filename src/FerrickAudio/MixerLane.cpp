/*
 * Takes over one process's playback streams on the sound server, plays them on a chosen output at
 * a chosen gain, and puts them back as they were. A lane records a stream's original state in the
 * ledger before changing it, and derives volume and mute from that record. The ledger mirrors its
 * records to a JSON file and keeps what could not be put back as owed until settle() succeeds.
 * recover() has to run before lanes hold streams, because it marks all the file lists as owed.
 * Streams and routing belong to the lane queue; gain, flags and status cross threads through
 * atomics and m_statusMutex.
 */
#include "FerrickAudio/MixerLane.h"

#include "Platform/Logger.h"
#include "Platform/SnapshotWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QSet>
#include <algorithm>
#include <cstring>

namespace ferrick::audio {

namespace {

const platform::Logger &routeLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.mixer"), QStringLiteral("route"));
    return logger;
}

// The gain is stored as a bit pattern in an atomic quint32. memcpy copies the representation
// without breaking aliasing rules; with IEEE 754 floats, 1.0f becomes 0x3F800000.
quint32 bitsOf(float v)
{
    quint32 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

float floatOf(quint32 bits)
{
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QJsonArray toJson(const std::vector<quint32> &values)
{
    QJsonArray a;
    // QJsonValue has no quint32 constructor, so the cast picks the qint64 one, which also keeps
    // values above 0x7FFFFFFF positive.
    for (quint32 v : values)
        a.append(qint64(v));
    return a;
}

std::vector<quint32> volumesFromJson(const QJsonValue &value)
{
    std::vector<quint32> out;
    // The values come from a file, so they are clamped before narrowing: -1 becomes 0 instead of
    // wrapping to 4294967295, and 3000000000 becomes 2147483647. A missing or non-array value
    // gives an empty list, which putBack() takes as no volume to restore.
    for (const QJsonValue &v : value.toArray())
        out.push_back(quint32(std::clamp<qint64>(v.toInteger(), 0, 0x7FFFFFFF)));
    return out;
}

QJsonObject toJson(const platform::StreamMemoryEntry &e)
{
    QJsonArray positions;
    for (int p : e.channelPositions)
        positions.append(p);
    return {{QStringLiteral("key"), e.key},           {QStringLiteral("positions"), positions},
            {QStringLiteral("volume"), toJson(e.volume)}, {QStringLiteral("device"), e.device},
            {QStringLiteral("muted"), e.muted},       {QStringLiteral("hasMute"), e.hasMute}};
}

// Inverse of toJson() for an entry, so the field names have to match there. Missing fields load as
// empty, 0 or false rather than rejecting the entry.
platform::StreamMemoryEntry memoryFromJson(const QJsonObject &o)
{
    platform::StreamMemoryEntry e;
    e.key = o.value(QStringLiteral("key")).toString();
    for (const QJsonValue &v : o.value(QStringLiteral("positions")).toArray())
        e.channelPositions.push_back(v.toInt());
    e.volume = volumesFromJson(o.value(QStringLiteral("volume")));
    e.device = o.value(QStringLiteral("device")).toString();
    e.muted = o.value(QStringLiteral("muted")).toBool();
    e.hasMute = o.value(QStringLiteral("hasMute")).toBool();
    return e;
}

} // namespace

HeldStreamLedger::HeldStreamLedger(QString path)
    : m_path(std::move(path))
{
}

void HeldStreamLedger::hold(const HeldStream &held)
{
    std::lock_guard lock(m_mutex);
    m_streams[held.stream] = held;
    // Taking a stream cancels its debt, so that a later settle() does not put it back while a lane
    // is playing it.
    m_owedStreams.erase(held.stream);
    save();
}

void HeldStreamLedger::forget(quint32 stream)
{
    std::lock_guard lock(m_mutex);
    // The debt goes together with the record: settle() looks up each owed index with
    // m_streams.at(), which throws for an index without one.
    m_owedStreams.erase(stream);
    if (m_streams.erase(stream))
        save();
}

void HeldStreamLedger::owe(quint32 stream)
{
    std::lock_guard lock(m_mutex);
    // An unknown index is ignored, which keeps m_owedStreams a subset of m_streams.
    const auto it = m_streams.find(stream);
    if (it == m_streams.end())
        return;
    m_owedStreams.insert(stream);
    // The key is owed only when its entry was remembered; otherwise settle() would have no
    // original to write back.
    if (!it->second.memoryKey.isEmpty() && m_memory.count(it->second.memoryKey))
        m_owedMemory.insert(it->second.memoryKey);
    save();
}

void HeldStreamLedger::oweMemory(const QString &key)
{
    std::lock_guard lock(m_mutex);
    // insert().second is false for a key already owed, so repeated failures do not rewrite the
    // file.
    if (m_memory.count(key) && m_owedMemory.insert(key).second)
        save();
}

bool HeldStreamLedger::owes() const
{
    std::lock_guard lock(m_mutex);
    return !m_owedStreams.empty() || !m_owedMemory.empty();
}

void HeldStreamLedger::rememberMemory(const QString &key, const std::optional<platform::StreamMemoryEntry> &entry)
{
    std::lock_guard lock(m_mutex);
    // A later read could return what the server stored while the lane was changing the stream, so
    // an existing entry is not replaced.
    if (key.isEmpty() || m_memory.count(key))
        return;
    m_memory[key] = entry;
    save();
}

bool HeldStreamLedger::hasMemory(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_memory.count(key) != 0;
}

// An empty result can mean an unknown key or a key remembered as having no entry. Callers that
// need to tell these apart ask hasMemory() first.
std::optional<platform::StreamMemoryEntry> HeldStreamLedger::memory(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_memory.find(key);
    return it != m_memory.end() ? it->second : std::nullopt;
}

void HeldStreamLedger::forgetUnusedMemory()
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_memory.begin(); it != m_memory.end();) {
        // Owed streams are still in m_streams, so the loop below also protects the keys they use.
        bool used = m_owedMemory.count(it->first) != 0;
        for (const auto &[index, held] : m_streams)
            used = used || held.memoryKey == it->first;
        it = used ? std::next(it) : m_memory.erase(it);
    }
    // Saves even when nothing was dropped: settle() changes the cookie and the owed sets without
    // saving and relies on this call to write them out.
    save();
}

// The mutex is not recursive, so this expects the caller's lock and must not call the public
// methods, which lock it themselves.
void HeldStreamLedger::save() const
{
    if (m_path.isEmpty())
        return;
    // Remembered entries alone do not keep the file. When claim() remembers an entry for the first
    // held stream, it is the hold() right after it that writes both.
    if (m_streams.empty() && m_owedMemory.empty()) {
        QFile::remove(m_path);
        return;
    }
    // The file does not say which streams are owed: after a restart no lane holds them any more,
    // so recover() treats all of them as owed.
    QJsonArray streams;
    for (const auto &[index, h] : m_streams) {
        // The start time is written as text because a quint64 can exceed what a JSON integer holds
        // here; recover() parses it back with toULongLong().
        streams.append(QJsonObject{{QStringLiteral("stream"), qint64(h.stream)},
                                   {QStringLiteral("pid"), h.pid},
                                   {QStringLiteral("startTime"), QString::number(h.startTime)},
                                   {QStringLiteral("sink"), qint64(h.sink)},
                                   {QStringLiteral("volume"), toJson(h.volume)},
                                   {QStringLiteral("muted"), h.muted},
                                   {QStringLiteral("followedDefault"), h.followedDefault},
                                   {QStringLiteral("memoryKey"), h.memoryKey}});
    }
    QJsonArray memory;
    for (const auto &[key, entry] : m_memory) {
        // A record with a key but no "entry" field stands for a key that had no entry, a state
        // recover() restores as an empty optional.
        memory.append(entry ? QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("entry"), toJson(*entry)}}
                            : QJsonObject{{QStringLiteral("key"), key}});
    }
    const QJsonObject root{{QStringLiteral("cookie"), qint64(m_cookie)},
                           {QStringLiteral("streams"), streams},
                           {QStringLiteral("memory"), memory}};
    platform::SnapshotWriter::writeBytes(m_path, QJsonDocument(root).toJson(QJsonDocument::Compact));
}

bool HeldStreamLedger::putBack(platform::SoundServer &server, const HeldStream &held,
                               const QList<platform::SoundStream> &now)
{
    // A sound server that started again numbers its streams afresh: the index
    // may now be another program's stream, which is not ours to change.
    const platform::SoundStream *current = nullptr;
    for (const platform::SoundStream &s : now) {
        if (s.index == held.stream && s.pid == held.pid)
            current = &s;
    }
    if (!current)
        return true; // the stream is gone: nothing to put back
    // Each call below stands before "&& ok", so a refused move does not keep the volume and mute
    // from being tried, yet the result still turns false.
    bool ok = true;
    std::optional<quint32> target;
    const auto sinks = server.sinks();
    const auto info = server.serverInfo();
    // The original sink is chosen if it still exists and the stream was not following the default;
    // otherwise the current default is. For a stream held from sink 3, with 3 gone and the default
    // at index 5, the target is 5.
    if (sinks) {
        for (const platform::SoundSink &s : *sinks) {
            if (!held.followedDefault && s.index == held.sink)
                target = s.index;
        }
        for (const platform::SoundSink &s : *sinks) {
            if (!target && info && s.name == info->defaultSink)
                target = s.index;
        }
    }
    // Moving a stream onto the default output makes it follow the default again.
    if (target && current->sink != *target)
        ok = server.moveStream(held.stream, *target) && ok;
    // An empty list means no volume was recorded, so the present one is left alone.
    if (!held.volume.empty() && current->volume != held.volume)
        ok = server.setStreamVolume(held.stream, held.volume) && ok;
    if (current->muted != held.muted)
        ok = server.setStreamMute(held.stream, held.muted) && ok;
    return ok;
}

int HeldStreamLedger::recover(platform::SoundServer &server, const platform::ProcessStartTimeReader &startTime)
{
    QFile file(m_path);
    if (!m_path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        // Reads at most 1 << 20 = 1048576 bytes. Text that does not parse gives an empty object,
        // so no streams are taken over and the cookie becomes 0.
        const QJsonObject root = QJsonDocument::fromJson(file.read(1 << 20)).object();
        file.close();
        // This lock ends with the enclosing block, before settle() locks the same mutex.
        std::lock_guard lock(m_mutex);
        m_cookie = quint32(root.value(QStringLiteral("cookie")).toInteger());
        for (const QJsonValue &v : root.value(QStringLiteral("streams")).toArray()) {
            const QJsonObject o = v.toObject();
            HeldStream h;
            h.stream = quint32(o.value(QStringLiteral("stream")).toInteger());
            h.pid = o.value(QStringLiteral("pid")).toInteger();
            // Text that is not a number gives 0, which settle() takes as an unknown start time and
            // does not compare.
            h.startTime = o.value(QStringLiteral("startTime")).toString().toULongLong();
            h.sink = quint32(o.value(QStringLiteral("sink")).toInteger());
            h.volume = volumesFromJson(o.value(QStringLiteral("volume")));
            h.muted = o.value(QStringLiteral("muted")).toBool();
            h.followedDefault = o.value(QStringLiteral("followedDefault")).toBool();
            h.memoryKey = o.value(QStringLiteral("memoryKey")).toString();
            m_streams[h.stream] = h;
            m_owedStreams.insert(h.stream);
        }
        for (const QJsonValue &v : root.value(QStringLiteral("memory")).toArray()) {
            const QJsonObject o = v.toObject();
            const QString key = o.value(QStringLiteral("key")).toString();
            if (key.isEmpty())
                continue;
            m_memory[key] = o.contains(QStringLiteral("entry"))
                                ? std::optional(memoryFromJson(o.value(QStringLiteral("entry")).toObject()))
                                : std::nullopt;
            m_owedMemory.insert(key);
        }
    }
    return settle(server, startTime);
}

// Works in three steps: copy what is owed under the lock, talk to the server without it, then
// record the outcome under the lock. Slow server calls therefore do not block lanes that use the
// ledger.
int HeldStreamLedger::settle(platform::SoundServer &server, const platform::ProcessStartTimeReader &startTime)
{
    const auto info = server.serverInfo();
    if (!info)
        return 0; // still owed
    std::vector<HeldStream> streams;
    std::vector<QString> keys;
    {
        std::lock_guard lock(m_mutex);
        // Cookie 0 means no server run is known yet, so it does not count as a match. With 7
        // stored and 9 answered, the owed items are dropped and 9 is adopted; records that lanes
        // hold without owing them stay.
        const bool sameRun = m_cookie != 0 && m_cookie == info->cookie;
        if (!sameRun) {
            // Another run numbers its streams afresh and keeps its own
            // memory: what was owed to the earlier run is not its to get.
            for (quint32 stream : m_owedStreams)
                m_streams.erase(stream);
            m_owedStreams.clear();
            m_owedMemory.clear();
            m_cookie = info->cookie;
        } else {
            for (quint32 stream : m_owedStreams)
                streams.push_back(m_streams.at(stream));
            keys.assign(m_owedMemory.begin(), m_owedMemory.end());
        }
    }
    // Even with nothing owed, the cookie may just have changed, and forgetUnusedMemory() saves it.
    if (streams.empty() && keys.empty()) {
        forgetUnusedMemory();
        return 0;
    }
    const auto now = server.streams();
    // Nothing has been marked settled at this point, so all that was copied stays owed for the
    // next call.
    if (!now)
        return 0;
    int putBackCount = 0;
    // Holds the streams whose debt ends, whether put back or gone; putBackCount counts just those
    // put back.
    std::vector<quint32> settled;
    for (const HeldStream &h : streams) {
        // Only the same stream of the same process: the index may have been
        // given to another stream, the pid to another process.
        bool same = false;
        for (const platform::SoundStream &s : *now)
            same = same || (s.index == h.stream && s.pid == h.pid);
        // Catches a reused pid: if the record says start time 1000 and the reader now gives 2500
        // for that pid, another process has it. The check is skipped when the recorded time is 0
        // or there is no reader.
        if (same && h.startTime != 0 && startTime && startTime(h.pid) != h.startTime)
            same = false;
        if (!same) {
            settled.push_back(h.stream);
        } else if (putBack(server, h, *now)) {
            settled.push_back(h.stream);
            ++putBackCount;
        }
    }
    std::vector<QString> written;
    // Entries are written after the streams, since putting a stream back can make the server store
    // new settings. memory() takes the lock itself, so this loop has to run outside it.
    for (const QString &key : keys) {
        if (server.writeStreamMemory(key, memory(key)))
            written.push_back(key);
    }
    {
        std::lock_guard lock(m_mutex);
        for (quint32 stream : settled) {
            // A lane may have taken the stream again meanwhile: then it is held, not owed.
            if (m_owedStreams.erase(stream))
                m_streams.erase(stream);
        }
        for (const QString &key : written)
            m_owedMemory.erase(key);
    }
    // Runs after the debts are cleared, so entries they alone kept alive can go, and the result is
    // saved.
    forgetUnusedMemory();
    return putBackCount;
}

// Only stores its arguments; the server is first contacted by start(), on the lane queue.
MixerLane::MixerLane(qint64 pid, quint64 startTime, float gain, std::optional<QString> route,
                     std::shared_ptr<platform::SoundServer> server, std::shared_ptr<HeldStreamLedger> ledger,
                     platform::ProcessStartTimeReader startTimeReader)
    : m_pid(pid)
    , m_startTime(startTime)
    , m_server(std::move(server))
    , m_ledger(std::move(ledger))
    , m_startTimeReader(std::move(startTimeReader))
    , m_route(std::move(route))
    , m_gainBits(bitsOf(gain))
{
}

// Destruction puts no stream back. Held streams stay listed in the ledger, so stop() has to come
// first.
MixerLane::~MixerLane() = default;

// Streams change when applyGain() next runs on the lane queue; until then this is just the stored
// value.
void MixerLane::setGain(float gain)
{
    m_gainBits.store(bitsOf(gain), std::memory_order_release);
}

bool MixerLane::reserveGainApplication()
{
    // exchange() returns the earlier mark: of three calls during a drag, the first sees false and
    // returns true, so its caller queues the work, and the other two return false.
    return !m_gainQueued.exchange(true, std::memory_order_acq_rel);
}

void MixerLane::applyQueuedGain()
{
    // The mark is cleared before the gain is read. A gain set after that read can then reserve a
    // new application; clearing it afterwards could lose the last change.
    m_gainQueued.store(false, std::memory_order_release);
    applyGain();
}

void MixerLane::reserveRouteChange()
{
    // Paid off by the fetch_sub() in performQueuedRouteChange(). While the count is above 0,
    // fail() keeps the streams held.
    m_queuedRoutes.fetch_add(1, std::memory_order_acq_rel);
}

bool MixerLane::isFollowingSystemFallback() const
{
    return m_fallback.load(std::memory_order_acquire);
}

MixerLaneStatus MixerLane::laneStatus() const
{
    std::lock_guard lock(m_statusMutex);
    return m_status;
}

int MixerLane::streamCount() const
{
    std::lock_guard lock(m_statusMutex);
    return m_streamCount;
}

std::optional<QString> MixerLane::outputToken() const
{
    // The sink index as decimal text, such as "5", as rebuild() recorded it; empty before the
    // first placement and after fail().
    std::lock_guard lock(m_statusMutex);
    return m_status.outputDeviceID;
}

void MixerLane::recordError(const QString &message)
{
    {
        // The lock covers just the assignment, so logging does not hold up threads reading the
        // status.
        std::lock_guard lock(m_statusMutex);
        m_status.error = message;
    }
    routeLog().error(QStringLiteral("PID %1: %2").arg(m_pid).arg(message));
}

void MixerLane::publish()
{
    std::lock_guard lock(m_statusMutex);
    // m_held belongs to the lane queue, so other threads read this copy of its size instead.
    m_streamCount = int(m_held.size());
}

std::optional<std::optional<quint32>> MixerLane::defaultSinkIndex(const QList<platform::SoundSink> &sinks) const
{
    const auto info = m_server->serverInfo();
    if (!info)
        return std::nullopt;
    // The server names its default output, while streams refer to sinks by index, so the name has
    // to be looked up in the list.
    for (const platform::SoundSink &s : sinks) {
        if (s.name == info->defaultSink)
            return std::optional<quint32>(s.index);
    }
    return std::optional<std::optional<quint32>>(std::nullopt);
}

bool MixerLane::claim(const QList<platform::SoundStream> &streams, std::optional<quint32> defaultSink)
{
    bool movedByServer = false;
    std::map<quint32, const platform::SoundStream *> present;
    for (const platform::SoundStream &s : streams)
        present[s.index] = &s;
    // Streams that ended are forgotten; one the server moved is news.
    QSet<QString> endedKeys;
    std::vector<quint32> ended;
    for (const auto &[index, held] : m_held) {
        const auto p = present.find(index);
        if (p == present.end()) {
            endedKeys.insert(held.memoryKey);
            ended.push_back(index);
            continue;
        }
        // m_expectedSink holds where moveAll() put the stream. If it says 5 and the stream reports
        // 2, something other than this lane moved it.
        const auto expected = m_expectedSink.find(index);
        if (expected != m_expectedSink.end() && p->second->sink != expected->second)
            movedByServer = true;
    }
    // A server whose session manager stores a program's settings as it plays
    // (PipeWire's) may have stored the lane's mute after the last write-back:
    // once the program's stream has ended, the memory gets its entry back again
    // (before the ledger lets the stream go, so its record outlives the write).
    for (const QString &key : endedKeys)
        writeMemory(key);
    // The indexes were collected first because letGo() erases from m_held, which would invalidate
    // the iterator of the loop above.
    letGo(ended);
    // The pid may have passed to another process, whose streams must not be taken. A start time of
    // 0 or a missing reader skips the check. Ended streams are dealt with before it, so they are
    // let go either way.
    const bool sameProcess = m_startTime == 0 || !m_startTimeReader || m_startTimeReader(m_pid) == m_startTime;
    if (!sameProcess)
        return movedByServer;
    for (const platform::SoundStream &s : streams) {
        // A stream already held is skipped, because reading it again would record the lane's own
        // volume and mute as the originals.
        if (s.pid != m_pid || !s.client || m_held.count(s.index))
            continue;
        // The memory's entry is read before the first change, so it can be
        // written back as it was.
        if (!s.memoryKey.isEmpty() && !m_ledger->hasMemory(s.memoryKey)) {
            const auto entry = m_server->readStreamMemory(s.memoryKey);
            // After a failed read nothing is remembered, and writeMemory() then leaves that key
            // alone.
            if (entry)
                m_ledger->rememberMemory(s.memoryKey, *entry);
        }
        // This is the state putBack() returns to. With the stream on sink 5 and the default also
        // 5, followedDefault is true, and it later goes to whatever is the default then.
        HeldStream h{s.index, s.pid, m_startTime, s.sink, s.volume, s.muted,
                     defaultSink && s.sink == *defaultSink, s.memoryKey};
        m_held[s.index] = h;
        // Reaches the ledger's file before the caller moves the stream or changes its volume, so a
        // crash in between still leaves the original on record.
        m_ledger->hold(h);
    }
    publish();
    return movedByServer;
}

// Succeeds with no held streams as long as the sink exists, so a lane can be running before its
// program plays anything.
bool MixerLane::moveAll(quint32 sink, const QList<platform::SoundSink> &sinks)
{
    bool exists = false;
    for (const platform::SoundSink &s : sinks)
        exists = exists || s.index == sink;
    if (!exists)
        return false;
    // The list is fetched anew, since an earlier attempt in the same rebuild() may already have
    // moved some of the streams.
    const auto streams = m_server->streams();
    if (!streams)
        return false;
    // Stops at the first refusal and leaves the streams moved so far where they are; rebuild()
    // then tries another output for all of them.
    for (const auto &[index, held] : m_held) {
        for (const platform::SoundStream &s : *streams) {
            if (s.index == index && s.sink != sink && !m_server->moveStream(index, sink))
                return false;
        }
        // Also set for streams already on the sink, so claim() can notice a later move of those
        // too.
        m_expectedSink[index] = sink;
    }
    return true;
}

void MixerLane::applyGain()
{
    // In other states the streams may have been put back or be waiting for a rebuild. rebuild()
    // applies the gain itself once the lane runs.
    if (m_state != State::Running)
        return;
    const float gain = floatOf(m_gainBits.load(std::memory_order_acquire));
    const auto streams = m_server->streams();
    if (!streams)
        return;
    bool changed = false;
    for (const auto &[index, held] : m_held) {
        for (const platform::SoundStream &s : *streams) {
            if (s.index != index)
                continue;
            // Scaling starts from the recorded volume, not the current one, so applying a gain of
            // 0.5 twice gives half the original rather than a quarter.
            std::vector<quint32> volume = held.volume;
            if (gain > 0) {
                for (quint32 &v : volume)
                    v = MixerPolicy::scaledStreamVolume(v, gain);
                // A stream whose channel count differs from the record keeps its volume, because
                // the recorded values no longer match its channels one to one.
                if (volume != s.volume && volume.size() == s.volume.size())
                    changed = m_server->setStreamVolume(index, volume) || changed;
            }
            // A stream muted when it was taken stays muted at any gain. At gain 0 the volume is
            // left as it is and the mute alone silences the stream.
            const bool muted = held.muted || gain <= 0;
            if (muted != s.muted)
                changed = m_server->setStreamMute(index, muted) || changed;
        }
    }
    // Changing a stream can make the server store the lane's values as the program's own, so the
    // entries are rewritten, but not when no change went through.
    if (changed)
        writeBackMemory();
}

void MixerLane::writeBackMemory()
{
    // Streams can share a key; the set writes each entry once.
    QSet<QString> keys;
    for (const auto &[index, held] : m_held)
        keys.insert(held.memoryKey);
    for (const QString &key : keys)
        writeMemory(key);
}

void MixerLane::letGo(const std::vector<quint32> &streams)
{
    for (quint32 index : streams) {
        m_ledger->forget(index);
        m_expectedSink.erase(index);
        m_held.erase(index);
    }
}

void MixerLane::writeMemory(const QString &key)
{
    // hasMemory() has to come before the write: for a key without a record memory() returns an
    // empty optional, which would look like a remembered absence.
    if (!key.isEmpty() && m_ledger->hasMemory(key) && !m_server->writeStreamMemory(key, m_ledger->memory(key)))
        m_ledger->oweMemory(key);
}

bool MixerLane::start()
{
    if (m_state == State::Running)
        return true;
    return rebuild();
}

bool MixerLane::performQueuedRouteChange(const std::optional<QString> &route)
{
    // Counted down before rebuilding, so fail() sees just the changes still to come. With two
    // reserved, the first leaves 1 and a failure keeps the streams held; the second leaves 0 and a
    // failure releases them.
    m_queuedRoutes.fetch_sub(1, std::memory_order_acq_rel);
    m_route = route;
    switch (m_state) {
    // Nothing is playing yet; the stored route takes effect when start() runs.
    case State::Idle:
        return true;
    case State::Stopped:
        return false;
    case State::Running:
    case State::Failed:
        break;
    }
    return rebuild();
}

bool MixerLane::rebuild()
{
    // The default output can change while the streams are being moved, so a lane on the default
    // checks again after each pass. Four passes bound the work if it keeps changing.
    for (int pass = 0; pass < 4; ++pass) {
        const std::optional<quint32> previous = m_active;
        const bool wasFollowing = m_fallback.load(std::memory_order_acquire);
        bool following = false;
        {
            std::lock_guard lock(m_statusMutex);
            m_status.error.reset();
        }
        const auto sinks = m_server->sinks();
        const auto streams = m_server->streams();
        const bool listed = sinks && streams;
        const std::optional<quint32> requested = routeIndex(m_route);
        // A default that cannot be read has not moved: the lane stays where
        // the default last was, and says it is to be routed again.
        const auto readDefault = sinks ? defaultSinkIndex(*sinks) : std::nullopt;
        if (readDefault)
            m_lastDefault = *readDefault;
        // An unreadable default matters just to a lane that plays on it, either by request or as
        // its fallback; a lane on its own requested sink is not marked.
        m_missedDefault.store(!readDefault && (!requested || wasFollowing), std::memory_order_release);
        const std::optional<quint32> defaultSink = m_lastDefault;
        bool placed = false;
        if (listed) {
            // Comes before the moves because moveAll() works on m_held, which this fills with the
            // streams that are new.
            claim(*streams, defaultSink);
            const std::optional<quint32> target = requested ? requested : defaultSink;
            if (target && moveAll(*target, *sinks)) {
                m_active = target;
                placed = true;
            } else if (wasFollowing && defaultSink && previous != defaultSink && moveAll(*defaultSink, *sinks)) {
                // The lane was already on its fallback and the default has moved, say from 3 to 5:
                // it goes along to 5 instead of returning to 3.
                recordError(QStringLiteral("Requested output unavailable; following system default"));
                m_active = defaultSink;
                following = true;
                placed = true;
            } else {
                recordError(QStringLiteral("Requested output renderer failed"));
            }
        } else {
            recordError(QStringLiteral("Capture preparation failed"));
        }
        if (!placed) {
            // Without both lists there is no output to try, not even the previous one.
            if (!listed)
                return fail(QStringLiteral("No capture available for system default recovery"));
            // Back on the previous output while it exists, else the default.
            if (previous && moveAll(*previous, *sinks)) {
                m_active = previous;
                m_fallback.store(wasFollowing, std::memory_order_release);
                m_state = State::Running;
                applyGain();
                writeBackMemory();
                // Taken after the server calls, so status readers do not wait for them.
                std::lock_guard lock(m_statusMutex);
                m_status.phase = MixerLaneStatus::Phase::Running;
                m_status.outputDeviceID = QString::number(*m_active);
                return true;
            }
            if (defaultSink && moveAll(*defaultSink, *sinks)) {
                m_active = defaultSink;
                // Counts as a fallback only if a particular output was requested; a lane meant for
                // the default is simply where it belongs.
                following = requested.has_value();
            } else {
                return fail(QStringLiteral("Route change failed; previous output and system default are unavailable"));
            }
        }
        m_fallback.store(following, std::memory_order_release);
        // Has to be set before applyGain(), which does nothing unless the lane is running.
        m_state = State::Running;
        {
            std::lock_guard lock(m_statusMutex);
            m_status.phase = MixerLaneStatus::Phase::Running;
            m_status.outputDeviceID = QString::number(*m_active);
        }
        applyGain();
        // The server's memory took note of the moves; it gets its entries back.
        writeBackMemory();
        // A lane on the default output ends pinned to the current default.
        if (m_route && !following && requested)
            return true;
        // Reads the default once more: if the lane went to 3 and the default is now 5, another
        // pass follows it.
        const auto again = m_server->sinks();
        const auto nowDefault = again ? defaultSinkIndex(*again) : std::nullopt;
        if (!nowDefault || !*nowDefault || *nowDefault == m_active)
            return true;
    }
    // The default was still changing after the last pass; the lane keeps running where that pass
    // put it.
    return true;
}

bool MixerLane::fail(const QString &message)
{
    recordError(message);
    // With a route change on its way the streams stay held (and quiet); it rebuilds from them.
    if (m_queuedRoutes.load(std::memory_order_acquire) <= 0)
        releaseHeld();
    m_state = State::Failed;
    // The next rebuild() then has no previous output to return to.
    m_active.reset();
    m_fallback.store(false, std::memory_order_release);
    std::lock_guard lock(m_statusMutex);
    m_status.phase = MixerLaneStatus::Phase::Failed;
    m_status.outputDeviceID.reset();
    return false;
}

bool MixerLane::releaseHeld()
{
    const auto streams = m_server->streams();
    if (!streams) {
        // Out of reach: the ledger puts them back once the server answers again.
        for (const auto &[index, held] : m_held)
            m_ledger->owe(index);
        // The ledger has taken over the debt, so the lane drops its records and reports success:
        // there is nothing left here for retryRelease() to do.
        m_held.clear();
        m_expectedSink.clear();
        publish();
        return true;
    }
    // The keys of held streams that ended count too: their program may start again.
    QSet<QString> keys;
    for (const auto &[index, held] : m_held)
        keys.insert(held.memoryKey);
    std::vector<quint32> putBack;
    for (const auto &[index, held] : m_held) {
        // A refused stream is left out of the list and so stays in m_held, where retryRelease()
        // finds it. One that has ended counts as put back.
        if (HeldStreamLedger::putBack(*m_server, held, *streams))
            putBack.push_back(index);
    }
    // The memory gets its entries back as they were before the lane, before
    // the ledger lets the streams go.
    for (const platform::SoundStream &s : *streams) {
        if (s.pid == m_pid)
            keys.insert(s.memoryKey);
    }
    for (const QString &key : keys)
        writeMemory(key);
    letGo(putBack);
    m_ledger->forgetUnusedMemory();
    publish();
    return m_held.empty();
}

// The lane becomes Stopped even when a stream was refused; a false result tells the caller to use
// retryRelease(). Later route changes are turned down in this state.
bool MixerLane::stop()
{
    const bool done = releaseHeld();
    m_state = State::Stopped;
    std::lock_guard lock(m_statusMutex);
    m_status.phase = MixerLaneStatus::Phase::Stopped;
    return done;
}

bool MixerLane::retryRelease()
{
    return releaseHeld();
}

bool MixerLane::sync()
{
    if (m_state != State::Running)
        return false;
    const auto sinks = m_server->sinks();
    const auto streams = m_server->streams();
    if (!sinks || !streams)
        return false;
    const size_t before = m_held.size();
    // If the default cannot be read, the last known one stays in use for claim().
    if (const auto readDefault = defaultSinkIndex(*sinks))
        m_lastDefault = *readDefault;
    const bool moved = claim(*streams, m_lastDefault);
    // Returns before placing anything: the outputs have changed, and choosing a new one is left to
    // the caller.
    if (moved)
        return true;
    if (m_held.size() != before && m_active) {
        // Same order as in rebuild(): move, then gain, then memory, so the entries are written
        // after the changes that could overwrite them.
        moveAll(*m_active, *sinks);
        applyGain();
        writeBackMemory();
    }
    return false;
}

} // namespace ferrick::audio
