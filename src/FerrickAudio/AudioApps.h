#pragma once

#include "FerrickAudio/AudioDevices.h"
#include "FerrickAudio/SoundServerEventBatch.h"
#include "FerrickCoreTypes/Signal.h"
#include "Platform/ProcessStartTime.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class ApplicationDirectory;
class MainQueue;
class SoundServer;
struct SoundStream;
} // namespace ferrick::platform

namespace ferrick::audio {

/// One process that plays sound, keyed by its process id in decimal.
struct AudioApp {
    QString pidKey;
    std::optional<QString> bundleID;
    std::optional<QString> displayName;
    /// When the process started (clock ticks since boot); 0 when unknown.
    /// A later process reusing the id has another one.
    quint64 startTime = 0;
    friend bool operator==(const AudioApp &, const AudioApp &) = default;
};

/// Clamps a volume to 0…1; not-a-number gives 0.
float clampedVolume(float v);

/// What the mixer keeps for one application.
struct AppAudioProfile {
    AppAudioProfile() = default;
    AppAudioProfile(QString appID, float volume, bool isMuted, std::optional<QString> route,
                    std::optional<QString> secondaryRoute);
    static AppAudioProfile neutral(const QString &appID) { return {appID, 1.0f, false, std::nullopt, std::nullopt}; }

    QString appID;
    float volume = 1.0f;
    bool isMuted = false;
    std::optional<QString> routeDeviceID;
    std::optional<QString> secondaryRouteDeviceID;

    /// Full volume, unmuted, no routes: needs no lane.
    bool isNeutral() const;
    friend bool operator==(const AppAudioProfile &, const AppAudioProfile &) = default;
};

/// The processes of one program, shown as one row.
struct AudioAppGroup {
    QString id;
    std::optional<QString> bundleID;
    QList<AudioApp> members;

    const AudioApp &primary() const { return members.front(); }
    QStringList pidKeys() const;
    bool isLingering(const QSet<QString> &finished) const;
    static QList<AudioAppGroup> group(const QList<AudioApp> &apps);
    friend bool operator==(const AudioAppGroup &, const AudioAppGroup &) = default;
};

/// Texts and symbol names of a mixer row.
namespace AudioAppFormatter {
QString rowLabel(const AudioApp &app);
QString muteIconName(bool isMuted);
QString routeLabel(const std::optional<QString> &route, const QList<AudioDevice> &devices);
QString secondaryRouteLabel(const std::optional<QString> &route, const QList<AudioDevice> &devices);
QList<AudioDevice> selectableSecondaryDevices(const std::optional<QString> &primary, const QList<AudioDevice> &devices);
inline bool showsSecondaryOutputControl(const std::optional<QString> &) { return true; }
} // namespace AudioAppFormatter

/// The applications that play now.
class AudioAppEnumerating
{
public:
    virtual ~AudioAppEnumerating() = default;
    virtual QList<AudioApp> runningAudioApps() = 0;
};

/// Calls back when the set of playing applications may have changed.
class AudioProcessListObserving
{
public:
    virtual ~AudioProcessListObserving() = default;
    virtual void startObserving(std::function<void()> onChange) = 0;
    virtual void stopObserving() = 0;
};

/// The parent of a process (none at the top or when unknown).
using ParentProcessReader = std::function<std::optional<qint64>(qint64 pid)>;
/// Reads field 4 of /proc/<pid>/stat.
std::optional<qint64> parentProcess(qint64 pid);

/// Playing applications on the sound server: streams of a client with a
/// positive process id; a process plays while one of its streams is uncorked.
/// The bundle id comes only from an installed desktop entry (of the process,
/// else of its nearest ancestor that has one), so two bare programs stay two
/// rows; the name is the entry's, else the stream's application name.
class SoundServerAppEnumerator final : public AudioAppEnumerating
{
public:
    struct Inputs {
        std::shared_ptr<platform::SoundServer> server;
        platform::ApplicationDirectory *applications = nullptr;
        platform::ProcessStartTimeReader startTime;
        ParentProcessReader parent;
    };
    explicit SoundServerAppEnumerator(Inputs inputs);
    QList<AudioApp> runningAudioApps() override;

    /// The playing processes of a stream list, in first-stream order.
    static QList<qint64> playingProcesses(const QList<platform::SoundStream> &streams);

private:
    struct Naming {
        quint64 startTime = 0;
        std::optional<QString> bundleID;
        std::optional<QString> entryName;
    };
    Naming name(qint64 pid, quint64 startTime);

    Inputs m;
    /// The naming of each process seen in the last listing: a process keeps
    /// its entry for its life, so it is looked up once per process run.
    QHash<qint64, Naming> m_naming;
};

/// Reports changes of the set of playing processes: server events are handed
/// to the main queue, which has the streams listed again on the `reads`
/// worker and calls back only when the set differs from the last one seen.
class SoundServerProcessListObserver final : public AudioProcessListObserving
{
public:
    SoundServerProcessListObserver(std::shared_ptr<platform::SoundServer> server, platform::MainQueue &mainQueue,
                                   LaneExecutor &reads);
    ~SoundServerProcessListObserver() override;
    void startObserving(std::function<void()> onChange) override;
    void stopObserving() override;

private:
    void check();
    /// The playing processes as the worker reads them; none when the server does not answer.
    std::function<std::optional<QList<qint64>>()> playing() const;

    std::shared_ptr<platform::SoundServer> m_server;
    LatestAnswers m_reads;
    std::function<void()> m_onChange;
    SoundServerEventBatch m_events;
    QList<qint64> m_last;
};

} // namespace ferrick::audio
