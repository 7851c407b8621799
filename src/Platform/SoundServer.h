#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "Platform/AudioSourceDirectory.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ferrick::platform {

/// One output of the sound server (a sink).
struct SoundSink {
    quint32 index = 0;
    QString name;
    QString description;
    /// The sink's properties ("device.bus", "device.form_factor", "device.class", …).
    QMap<QString, QString> properties;
    /// The module that made the sink; none for a sink of the core.
    std::optional<quint32> ownerModule;
    friend bool operator==(const SoundSink &, const SoundSink &) = default;
};

/// One playback stream (a sink input) of a client.
struct SoundStream {
    quint32 index = 0;
    quint32 sink = 0;
    /// The client that made the stream; none for a stream of a module.
    std::optional<quint32> client;
    /// "application.process.id"; 0 when absent or not a number.
    qint64 pid = 0;
    QString applicationName;
    bool corked = false;
    /// Per-channel volumes in the server's units (65536 is 0 dB, linear³ scale).
    std::vector<quint32> volume;
    bool muted = false;
    /// The name under which the server's stream memory keeps this stream's settings.
    QString memoryKey;
    friend bool operator==(const SoundStream &, const SoundStream &) = default;
};

/// What the server remembers for a group of streams (volume, mute, output),
/// applied to the group's next stream.
struct StreamMemoryEntry {
    QString key;
    /// Channel positions and volumes; both empty: no volume kept.
    std::vector<int> channelPositions;
    std::vector<quint32> volume;
    QString device;
    bool muted = false;
    bool hasMute = false;
    friend bool operator==(const StreamMemoryEntry &, const StreamMemoryEntry &) = default;
};

struct SoundServerInfo {
    QString defaultSink;
    /// The default capture source's name; empty when there is none.
    QString defaultSource;
    /// Changes with every start of the server.
    quint32 cookie = 0;
};

/// What changed on the server, reported to observers.
/// Sources: a capture source came, went or changed.
enum class SoundServerEvent { Server, Sinks, Streams, Sources, Connected, Disconnected };

/// The sound server as the mixer uses it: one connection, made again after the
/// server restarts. Every call waits at most a short deadline and answers none
/// or false when the server is unreachable. Safe from any thread.
class SoundServer
{
public:
    virtual ~SoundServer() = default;
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    virtual std::optional<SoundServerInfo> serverInfo() = 0;
    virtual std::optional<QList<SoundSink>> sinks() = 0;
    virtual std::optional<QList<SoundStream>> streams() = 0;
    virtual bool setDefaultSink(const QString &name) = 0;
    /// The capture sources, monitors included, in the server's order.
    virtual std::optional<QList<AudioSourceInfo>> sources() = 0;
    /// Makes the source `name` the default input; a change of the default
    /// reaches observers as a Server event.
    virtual bool setDefaultSource(const QString &name) = 0;
    virtual bool moveStream(quint32 stream, quint32 sink) = 0;
    virtual bool setStreamVolume(quint32 stream, const std::vector<quint32> &volume) = 0;
    virtual bool setStreamMute(quint32 stream, bool muted) = 0;
    /// The stream memory's entry under `key`: the outer none when it could not
    /// be read, the inner none when there is no such entry.
    virtual std::optional<std::optional<StreamMemoryEntry>> readStreamMemory(const QString &key) = 0;
    /// Replaces the entry (or removes it, given none for `key`'s entry; a server
    /// that keeps its own memory instead gets a neutral entry: full volume,
    /// unmuted, no output).
    virtual bool writeStreamMemory(const QString &key, const std::optional<StreamMemoryEntry> &entry) = 0;
    /// Loads a server module; its index, or none.
    virtual std::optional<quint32> loadModule(const QString &name, const QString &arguments) = 0;
    virtual bool unloadModule(quint32 module) = 0;

    /// Called from the server's thread on each change; the handler must only
    /// hand the news on (post it), never call back into the server.
    virtual core::Subscription observe(std::function<void(SoundServerEvent)> handler) = 0;

protected:
    SoundServer() = default;
};

/// The sound server's sources through its one connection and its short deadline.
class SoundServerSourceDirectory final : public AudioSourceDirectory
{
public:
    explicit SoundServerSourceDirectory(SoundServer &server)
        : m_server(server)
    {
    }
    std::optional<QList<AudioSourceInfo>> sources() override { return m_server.sources(); }
    std::optional<QString> defaultSource() override
    {
        const auto info = m_server.serverInfo();
        if (!info || info->defaultSource.isEmpty())
            return std::nullopt;
        return info->defaultSource;
    }

private:
    SoundServer &m_server;
};

} // namespace ferrick::platform
