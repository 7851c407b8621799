#pragma once

#include "FerrickAudio/MixerPolicy.h"

#include <QHash>
#include <QSet>

namespace ferrick::audio {

/// The per-application mixer's model: the applications that play (those that
/// just stopped linger for a minute), each one's volume, mute and routes, and
/// every change turned into a call on the engine. Profiles belong to one run
/// of a process: a later process reusing the id starts neutral. The playing
/// applications are listed on the `reads` worker, never on the main thread;
/// a listing overtaken by a later one is dropped. Main thread.
class MixerController
{
public:
    static constexpr double lingerDuration = 60;

    MixerController(AudioAppEnumerating &enumerator, PerAppMixing &mixer, AudioProcessListObserving &observer,
                    LaneExecutor &reads);
    ~MixerController();

    const QList<AudioApp> &runningApps() const { return m_runningApps; }
    const QHash<QString, AppAudioProfile> &profiles() const { return m_profiles; }
    const QSet<QString> &persistentlySilentAppIDs() const { return m_silent; }
    const QSet<QString> &recentlyFinishedAppIDs() const { return m_finished; }
    /// Emitted after any change of the state above.
    core::Signal<> changed;
    /// The current time for refreshes made by the process-list observation.
    std::function<double()> now;

    /// Lists the playing applications again and takes the listing as of
    /// `now` when it arrives; `then` runs after that (also when the listing
    /// was dropped for a later one already taken), unless the controller is gone.
    void refresh(double now, std::function<void()> then = {});
    /// Follows the playing set: every change of it refreshes with `now`.
    void start();
    /// Stops following the playing set, except while a stored profile waits
    /// for its program to play again (it needs a lane it lost while the
    /// program lingered); following ends once none waits.
    void stop();
    /// Whether the playing set is followed now.
    bool isFollowing() const { return m_following; }

    AppAudioProfile profile(const QString &appID) const;
    void setVolume(float volume, const QString &appID);
    void setMuted(bool muted, const QString &appID);
    void toggleMute(const QString &appID);
    void setRoute(const std::optional<QString> &route, const QString &appID);
    void setSecondaryRoute(const std::optional<QString> &route, const QString &appID);
    void reset(const QString &appID);
    void deactivateAll();
    void refreshLaneHealth();

private:
    void take(const QList<AudioApp> &live, double now);
    void store(const AppAudioProfile &profile);
    void reconcile(const AppAudioProfile &profile);
    const AudioApp *playingApp(const QString &appID) const;
    /// A stored profile needs a lane its program, still known, does not have.
    bool awaitsReplay() const;
    void follow(bool on);

    AudioAppEnumerating &m_enumerator;
    LatestAnswers m_reads;
    PerAppMixing &m_mixer;
    AudioProcessListObserving &m_observer;
    QList<AudioApp> m_runningApps;
    QHash<QString, AppAudioProfile> m_profiles;
    /// The start time of the process each profile was made for (0: unknown).
    QHash<QString, quint64> m_profileStartTimes;
    QSet<QString> m_silent;
    QSet<QString> m_finished;
    QHash<QString, AudioApp> m_lastKnownApp;
    QHash<QString, double> m_lastSeenAt;
    QSet<QString> m_live;
    bool m_wanted = false;
    bool m_following = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ferrick::audio
