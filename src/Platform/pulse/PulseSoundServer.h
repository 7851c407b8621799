#pragma once

#include "Platform/SoundServer.h"

#include <QString>

#include <chrono>
#include <memory>
#include <mutex>

namespace ferrick::platform {

class PulseConnection;
}
struct pa_threaded_mainloop;
struct pa_operation;
struct pa_context;
namespace ferrick::platform {

/// The mixer's sound server on PulseAudio (or PipeWire's pulse server): one
/// connection on its own loop, made on first use and again after the server
/// went away (at most one attempt a second). Calls wait at most `deadline`.
class PulseSoundServer final : public SoundServer
{
public:
    /// `server` empty: the default server.
    explicit PulseSoundServer(QString server = {}, double deadlineSeconds = 1.0);
    ~PulseSoundServer() override;

    std::optional<SoundServerInfo> serverInfo() override;
    std::optional<QList<SoundSink>> sinks() override;
    std::optional<QList<SoundStream>> streams() override;
    bool setDefaultSink(const QString &name) override;
    std::optional<QList<AudioSourceInfo>> sources() override;
    bool setDefaultSource(const QString &name) override;
    bool moveStream(quint32 stream, quint32 sink) override;
    bool setStreamVolume(quint32 stream, const std::vector<quint32> &volume) override;
    bool setStreamMute(quint32 stream, bool muted) override;
    std::optional<std::optional<StreamMemoryEntry>> readStreamMemory(const QString &key) override;
    bool writeStreamMemory(const QString &key, const std::optional<StreamMemoryEntry> &entry) override;
    std::optional<quint32> loadModule(const QString &name, const QString &arguments) override;
    bool unloadModule(quint32 module) override;
    core::Subscription observe(std::function<void(SoundServerEvent)> handler) override;

    /// Called on the connection's thread: hands `event` to every observer.
    void emitEvent(SoundServerEvent event);

private:
    std::shared_ptr<PulseConnection> connection();
    /// Runs one call that answers success or failure; `start` issues it with
    /// the completion's user data.
    bool succeeds(const std::function<pa_operation *(pa_context *, void *success)> &start);

    QString m_server;
    double m_deadline;
    std::mutex m_mutex;
    std::shared_ptr<PulseConnection> m_connection; // guarded by m_mutex
    struct CallbackTarget {
        PulseSoundServer *server;
        struct pa_threaded_mainloop *loop;
    };
    /// What the current connection's callbacks reach; replaced with it (after
    /// the old callbacks were removed).
    std::unique_ptr<CallbackTarget> m_target; // guarded by m_mutex
    std::chrono::steady_clock::time_point m_lastAttempt{};
    bool m_attempted = false;

    struct Observers;
    std::shared_ptr<Observers> m_observers;
};

} // namespace ferrick::platform
