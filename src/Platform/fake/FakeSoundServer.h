#pragma once

#include "Platform/SoundServer.h"

#include <QSet>
#include <QStringList>

#include <atomic>
#include <map>
#include <mutex>

namespace ferrick::platform {

/// A simulated sound server for tests: sinks, streams, the default sink, the
/// stream memory and loaded modules held in memory. Loading
/// "module-combine-sink" makes a sink named by its "sink_name=" argument;
/// unloading it moves what played on it to the default sink. `reachable`
/// false answers like a server that is gone. Events go to observers at once.
class FakeSoundServer final : public SoundServer
{
public:
    FakeSoundServer();

    // Set-up and inspection (not locked against concurrent calls of the interface).
    quint32 addSink(const QString &name, const QString &description, QMap<QString, QString> properties = {});
    void removeSink(const QString &name);
    quint32 addStream(qint64 pid, const QString &sinkName, const QString &applicationName = QStringLiteral("app"),
                      bool corked = false);
    void removeStream(quint32 index);
    SoundStream *stream(quint32 index);
    const SoundSink *sink(const QString &name) const;
    std::optional<QString> sinkName(quint32 index) const;

    bool reachable = true;
    /// When 0 or more: that many more serverInfo() reads are answered, the
    /// next one fails (as a read that ran out of time), and later ones answer.
    int infoReadsBeforeFailure = -1;
    QString defaultSink;
    QString defaultSource;
    QList<AudioSourceInfo> sourceList;
    /// setDefaultSource fails while set.
    bool refusesDefaultSource = false;
    quint32 cookie = 1;
    QList<SoundSink> sinkList;
    QList<SoundStream> streamList;
    std::map<QString, StreamMemoryEntry> memory;
    std::map<quint32, QString> modules; // index → arguments
    /// Moves to these sinks are refused.
    QSet<quint32> refusedMoveTargets;
    /// writeStreamMemory fails while set.
    bool refusesMemoryWrites = false;
    /// Every mutating call, in order ("move 3 1", "volume 3", "mute 3 1", "load …", "unload 5", "default spk").
    QStringList calls;
    int listings = 0;
    /// Every call of the interface (events excepted), answered or not.
    std::atomic<int> requests{0};

    void emit(SoundServerEvent event);

    std::optional<SoundServerInfo> serverInfo() override;
    std::optional<QList<SoundSink>> sinks() override;
    std::optional<QList<SoundStream>> streams() override;
    bool setDefaultSink(const QString &name) override;
    std::optional<QList<AudioSourceInfo>> sources() override;
    /// Sets the default and reports a Server event, as the server does.
    bool setDefaultSource(const QString &name) override;
    bool moveStream(quint32 stream, quint32 sink) override;
    bool setStreamVolume(quint32 stream, const std::vector<quint32> &volume) override;
    bool setStreamMute(quint32 stream, bool muted) override;
    std::optional<std::optional<StreamMemoryEntry>> readStreamMemory(const QString &key) override;
    bool writeStreamMemory(const QString &key, const std::optional<StreamMemoryEntry> &entry) override;
    std::optional<quint32> loadModule(const QString &name, const QString &arguments) override;
    bool unloadModule(quint32 module) override;
    core::Subscription observe(std::function<void(SoundServerEvent)> handler) override;

private:
    std::recursive_mutex m_mutex;
    quint32 m_nextSink = 0;
    quint32 m_nextStream = 0;
    quint32 m_nextModule = 0;
    core::Signal<SoundServerEvent> m_events;
};

} // namespace ferrick::platform
