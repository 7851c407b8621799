/*
 * Models a sound server's sinks, sources, streams, modules and per-application stream memory. Each
 * request counts itself in `requests`, takes the lock and fails while `reachable` is false;
 * successful changes to defaults, streams and modules are also logged in `calls`. The helpers that
 * add, find or remove sinks and streams take no lock, which lets requests use them while holding
 * it. Apart from setDefaultSource(), changes send no event by themselves, so a test announces them
 * with emit().
 */
#include "Platform/fake/FakeSoundServer.h"

#include <QRegularExpression>

#include <algorithm>

namespace ferrick::platform {

FakeSoundServer::FakeSoundServer() = default;

quint32 FakeSoundServer::addSink(const QString &name, const QString &description, QMap<QString, QString> properties)
{
    SoundSink s;
    s.index = m_nextSink++;
    s.name = name;
    s.description = description;
    s.properties = std::move(properties);
    sinkList.append(s);
    // The first sink becomes the default when none has been chosen.
    if (defaultSink.isEmpty())
        defaultSink = name;
    return s.index;
}

void FakeSoundServer::removeSink(const QString &name)
{
    const SoundSink *gone = sink(name);
    if (!gone)
        return;
    // Copied now, because `gone` points into sinkList and is no longer valid after the removal.
    const quint32 index = gone->index;
    sinkList.removeIf([&](const SoundSink &s) { return s.name == name; });
    if (defaultSink == name)
        defaultSink = sinkList.isEmpty() ? QString() : sinkList.first().name;
    // Streams of the removed sink move to the default, which has just been replaced if it was the
    // one removed. With sinks A and B and A the default, removing A makes B the default and moves
    // A's streams there. When no sink is left, the streams keep their old index.
    const SoundSink *fallback = sink(defaultSink);
    for (SoundStream &s : streamList) {
        if (s.sink == index && fallback)
            s.sink = fallback->index;
    }
}

quint32 FakeSoundServer::addStream(qint64 pid, const QString &sinkName, const QString &applicationName, bool corked)
{
    SoundStream s;
    s.index = m_nextStream++;
    // An empty name means the default sink; a name that matches no sink leaves the stream on index
    // 0.
    const SoundSink *target = sink(sinkName.isEmpty() ? defaultSink : sinkName);
    s.sink = target ? target->index : 0;
    // Derived from the stream index, so each stream has its own client: stream 5 belongs to client
    // 105.
    s.client = s.index + 100;
    s.pid = pid;
    s.applicationName = applicationName;
    s.corked = corked;
    s.volume = {65536, 65536};
    // The key depends on the application name alone, so streams of the same application share one
    // memory entry.
    s.memoryKey = QStringLiteral("sink-input-by-application-name:") + applicationName;
    streamList.append(s);
    return s.index;
}

void FakeSoundServer::removeStream(quint32 index)
{
    streamList.removeIf([&](const SoundStream &s) { return s.index == index; });
}

SoundStream *FakeSoundServer::stream(quint32 index)
{
    // The result points into streamList and holds only until streams are added or removed.
    for (SoundStream &s : streamList) {
        if (s.index == index)
            return &s;
    }
    return nullptr;
}

const SoundSink *FakeSoundServer::sink(const QString &name) const
{
    for (const SoundSink &s : sinkList) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

std::optional<QString> FakeSoundServer::sinkName(quint32 index) const
{
    for (const SoundSink &s : sinkList) {
        if (s.index == index)
            return s.name;
    }
    return std::nullopt;
}

void FakeSoundServer::emit(SoundServerEvent event)
{
    m_events.emit(event);
}

std::optional<SoundServerInfo> FakeSoundServer::serverInfo()
{
    ++requests;
    std::lock_guard lock(m_mutex);
    if (!reachable)
        return std::nullopt;
    // Fails one read after the given number of good ones. With 2, two reads succeed, the third
    // finds 0 and fails, and the counter ends at -1, which switches the failure off again. Reads
    // while unreachable do not use up the count.
    if (infoReadsBeforeFailure >= 0 && infoReadsBeforeFailure-- == 0)
        return std::nullopt;
    return SoundServerInfo{defaultSink, defaultSource, cookie};
}

std::optional<QList<SoundSink>> FakeSoundServer::sinks()
{
    ++requests;
    std::lock_guard lock(m_mutex);
    if (!reachable)
        return std::nullopt;
    return sinkList;
}

std::optional<QList<SoundStream>> FakeSoundServer::streams()
{
    ++requests;
    std::lock_guard lock(m_mutex);
    if (!reachable)
        return std::nullopt;
    // Counts only the listings that were answered, whereas `requests` includes failed ones.
    ++listings;
    return streamList;
}

bool FakeSoundServer::setDefaultSink(const QString &name)
{
    ++requests;
    std::lock_guard lock(m_mutex);
    if (!reachable || !sink(name))
        return false;
    calls << QStringLiteral("default ") + name;
    defaultSink = name;
    return true;
}

std::optional<QList<AudioSourceInfo>> FakeSoundServer::sources()
{
    ++requests;
    std::lock_guard lock(m_mutex);
    if (!reachable)
        return std::nullopt;
    return sourceList;
}

bool FakeSoundServer::setDefaultSource(const QString &name)
{
    ++requests;
    {
        std::lock_guard lock(m_mutex);
        const bool known = std::any_of(sourceList.begin(), sourceList.end(),
                                       [&](const AudioSourceInfo &s) { return s.name == name; });
        if (!reachable || !known || refusesDefaultSource)
            return false;
        calls << QStringLiteral("default-source ") + name;
        defaultSource = name;
    }
    // Sent after the lock is released, so that a handler can make requests of its own.
    emit(SoundServerEvent::Server);
    return true;
}

bool FakeSoundServer::moveStream(quint32 index, quint32 sinkIndex)
{
    ++requests;
    std::lock_guard lock(m_mutex);
    SoundStream *s = stream(index);
    // The target must be an existing sink, and a test can refuse chosen targets through
    // refusedMoveTargets. A refused move is not logged and leaves the stream where it was.
    if (!reachable || !s || !sinkName(sinkIndex) || refusedMoveTargets.contains(sinkIndex))
        return false;
    calls << QStringLiteral("move %1 %2").arg(index).arg(sinkIndex);
    s->sink = sinkIndex;
    return true;
}

bool FakeSoundServer::setStreamVolume(quint32 index, const std::vector<quint32> &volume)
{
    ++requests;
    std::lock_guard lock(m_mutex);
    SoundStream *s = stream(index);
    // The number of channels cannot change: a stream made by addStream() has two values, so a
    // vector of one is refused.
    if (!reachable || !s || volume.size() != s->volume.size())
        return false;
    calls << QStringLiteral("volume %1").arg(index);
    s->volume = volume;
    // The server's memory keeps what a client sets, for the group's next stream.
    StreamMemoryEntry &e = memory[s->memoryKey];
    e.key = s->memoryKey;
    e.volume = volume;
    // One position per channel, which keeps this list the same length as the volume.
    e.channelPositions = std::vector<int>(volume.size(), 0);
    return true;
}

bool FakeSoundServer::setStreamMute(quint32 index, bool muted)
{
    ++requests;
    std::lock_guard lock(m_mutex);
    SoundStream *s = stream(index);
    if (!reachable || !s)
        return false;
    calls << QStringLiteral("mute %1 %2").arg(index).arg(muted ? 1 : 0);
    s->muted = muted;
    // Volume and mute share an entry, and each setter writes only its own part, so muting keeps a
    // remembered volume.
    StreamMemoryEntry &e = memory[s->memoryKey];
    e.key = s->memoryKey;
    e.muted = muted;
    e.hasMute = true;
    return true;
}

std::optional<std::optional<StreamMemoryEntry>> FakeSoundServer::readStreamMemory(const QString &key)
{
    ++requests;
    std::lock_guard lock(m_mutex);
    if (!reachable)
        return std::nullopt;
    const auto it = memory.find(key);
    // The outer optional tells whether the server answered, the inner one whether it has an entry.
    // The type is spelled out because a plain nullopt would read as an unreachable server.
    if (it == memory.end())
        return std::optional<std::optional<StreamMemoryEntry>>(std::optional<StreamMemoryEntry>());
    return std::optional<std::optional<StreamMemoryEntry>>(it->second);
}

bool FakeSoundServer::writeStreamMemory(const QString &key, const std::optional<StreamMemoryEntry> &entry)
{
    ++requests;
    std::lock_guard lock(m_mutex);
    if (!reachable || refusesMemoryWrites)
        return false;
    // No entry means forget the key. Neither case is logged in `calls` or alters a running stream.
    if (entry)
        memory[key] = *entry;
    else
        memory.erase(key);
    return true;
}

std::optional<quint32> FakeSoundServer::loadModule(const QString &name, const QString &arguments)
{
    ++requests;
    std::lock_guard lock(m_mutex);
    if (!reachable)
        return std::nullopt;
    calls << QStringLiteral("load ") + name + QLatin1Char(' ') + arguments;
    const quint32 index = m_nextModule++;
    modules[index] = arguments;
    if (name == QLatin1String("module-combine-sink")) {
        // Takes the name up to the next space: "sink_name=both rate=1" gives "both".
        const auto match = QRegularExpression(QStringLiteral("sink_name=(\\S+)")).match(arguments);
        const quint32 sinkIndex = addSink(match.captured(1), QStringLiteral("Ondrel Multi-Output"),
                                          {{QStringLiteral("app.ferrick.mixer.private"), QStringLiteral("1")}});
        // addSink() returns only the index, so the new sink is looked up again to record its
        // module, which unloadModule() needs to find it.
        for (SoundSink &s : sinkList) {
            if (s.index == sinkIndex)
                s.ownerModule = index;
        }
    }
    return index;
}

bool FakeSoundServer::unloadModule(quint32 module)
{
    ++requests;
    std::lock_guard lock(m_mutex);
    if (!reachable || !modules.count(module))
        return false;
    calls << QStringLiteral("unload %1").arg(module);
    modules.erase(module);
    // Names are gathered first because removeSink() changes sinkList, which must not happen during
    // the loop over it. It also moves the streams and the default to a remaining sink.
    QStringList gone;
    for (const SoundSink &s : sinkList) {
        if (s.ownerModule == module)
            gone << s.name;
    }
    for (const QString &name : gone)
        removeSink(name);
    return true;
}

core::Subscription FakeSoundServer::observe(std::function<void(SoundServerEvent)> handler)
{
    return m_events.connect(std::move(handler));
}

} // namespace ferrick::platform
