/*
 * Keeps a profile per application and turns edits and fresh listings into lanes on the mixer.
 * Edits go through `store`, which saves the profile, reconciles the lane and decides whether to
 * keep observing. Listings come from `refresh`, are read on the worker and reach `take` on the
 * main thread, which ages out finished applications and reapplies profiles to returning ones. Both
 * paths share the profile, last-seen and finished tables, and both end by emitting `changed`.
 */
#include "FerrickAudio/MixerController.h"

namespace ferrick::audio {

MixerController::MixerController(AudioAppEnumerating &enumerator, PerAppMixing &mixer,
                                 AudioProcessListObserving &observer, LaneExecutor &reads)
    : m_enumerator(enumerator)
    , m_reads(reads)
    , m_mixer(mixer)
    , m_observer(observer)
{
}

MixerController::~MixerController()
{
    m_observer.stopObserving();
}

void MixerController::refresh(double now, std::function<void()> then)
{
    // The worker gets only the enumerator, never the controller's tables. Capturing `this` in the
    // answer holds because `m_reads` is a member and drops answers once it is destroyed.
    m_reads.run<QList<AudioApp>>([enumerator = &m_enumerator] { return enumerator->runningAudioApps(); },
                                 [this, now](const QList<AudioApp> &live) { take(live, now); }, std::move(then));
}

void MixerController::take(const QList<AudioApp> &live, double now)
{
    QSet<QString> liveKeys;
    QList<AppAudioProfile> toReapply;
    for (const AudioApp &app : live) {
        liveKeys.insert(app.pidKey);
        // A profile made for an earlier process with this id is not this one's.
        const quint64 madeFor = m_profileStartTimes.value(app.pidKey, 0);
        // A start time of 0 means unknown and never counts as a mismatch. A profile made for start
        // time 900 is dropped when the same key appears with 1200, and its lane stops with it.
        if (m_profiles.contains(app.pidKey) && madeFor != 0 && app.startTime != 0 && madeFor != app.startTime) {
            m_profiles.remove(app.pidKey);
            m_profileStartTimes.remove(app.pidKey);
            m_mixer.stop(app.pidKey);
        } else if (!m_live.contains(app.pidKey) && m_profiles.contains(app.pidKey)) {
            // Playing again after a pause or a linger: a stored profile that
            // needs a lane gets it back, so the row and the sound agree.
            const AppAudioProfile &p = m_profiles[app.pidKey];
            if (MixerPolicy::requiresActiveLane(p) && !m_mixer.hasLane(app.pidKey))
                toReapply.append(p);
        }
        // Fills in a start time that was unknown when the profile was stored, so a later reuse of
        // the id can be told apart.
        if (m_profiles.contains(app.pidKey) && app.startTime != 0)
            m_profileStartTimes[app.pidKey] = app.startTime;
        m_lastKnownApp[app.pidKey] = app;
        m_lastSeenAt[app.pidKey] = now;
    }
    QList<AudioApp> lingering;
    QSet<QString> finished;
    for (auto it = m_lastSeenAt.begin(); it != m_lastSeenAt.end();) {
        if (liveKeys.contains(it.key())) {
            ++it;
            continue;
        }
        // An application last seen at 100 still lingers at 159 and is forgotten at 160, since 60 <
        // 60 is false. Its profile stays stored.
        if (now - it.value() < lingerDuration && m_lastKnownApp.contains(it.key())) {
            lingering.append(m_lastKnownApp[it.key()]);
            finished.insert(it.key());
            ++it;
        } else {
            m_lastKnownApp.remove(it.key());
            it = m_lastSeenAt.erase(it);
        }
    }
    // These sets must be updated before the reapply loop: `playingApp` searches `m_runningApps`
    // and refuses anything in `m_finished`, so a returning application would otherwise still look
    // finished.
    m_runningApps = live + lingering;
    m_finished = finished;
    m_live = liveKeys;
    for (const AppAudioProfile &p : toReapply) {
        if (const AudioApp *app = playingApp(p.appID))
            m_mixer.apply(p, *app);
    }
    m_silent = m_mixer.persistentlySilentAppIDs();
    // Comes after the reapply, because a lane just regained may have been the last reason to keep
    // observing after `stop`.
    follow(m_wanted || awaitsReplay());
    changed.emit();
}

void MixerController::start()
{
    m_wanted = true;
    m_following = false; // registers afresh, replacing an earlier registration
    follow(true);
}

void MixerController::stop()
{
    m_wanted = false;
    follow(awaitsReplay());
}

void MixerController::follow(bool on)
{
    if (on == m_following)
        return;
    m_following = on;
    if (!on) {
        m_observer.stopObserving();
        return;
    }
    m_observer.startObserving([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.lock())
            refresh(now ? now() : 0);
    });
}

bool MixerController::awaitsReplay() const
{
    // Only a program still listed (playing or lingering) is waited for; a
    // forgotten one meets its profile again when the tab or the hub opens.
    for (const AppAudioProfile &p : m_profiles)
        if (MixerPolicy::requiresActiveLane(p) && !m_mixer.hasLane(p.appID) && m_lastKnownApp.contains(p.appID))
            return true;
    return false;
}

AppAudioProfile MixerController::profile(const QString &appID) const
{
    // An unknown application gets a neutral profile that is not stored, so asking leaves the table
    // unchanged.
    const auto it = m_profiles.constFind(appID);
    return it != m_profiles.constEnd() ? *it : AppAudioProfile::neutral(appID);
}

const AudioApp *MixerController::playingApp(const QString &appID) const
{
    if (m_finished.contains(appID))
        return nullptr;
    for (const AudioApp &a : m_runningApps) {
        if (a.pidKey == appID)
            return &a;
    }
    return nullptr;
}

void MixerController::store(const AppAudioProfile &profile)
{
    m_profiles.insert(profile.appID, profile);
    // Recorded only for the first edit; later edits keep the process the profile was made for.
    if (!m_profileStartTimes.contains(profile.appID)) {
        const auto known = m_lastKnownApp.constFind(profile.appID);
        m_profileStartTimes.insert(profile.appID, known != m_lastKnownApp.constEnd() ? known->startTime : 0);
    }
    // Reconciling comes first because `awaitsReplay` asks the mixer which lanes exist.
    reconcile(profile);
    follow(m_wanted || awaitsReplay());
    changed.emit();
}

void MixerController::reconcile(const AppAudioProfile &profile)
{
    if (profile.isNeutral()) {
        m_mixer.stop(profile.appID);
    } else if (const AudioApp *app = playingApp(profile.appID)) {
        m_mixer.apply(profile, *app);
    } else {
        // A lingering application loses its lane but keeps its profile; `take` applies it when the
        // application plays again.
        m_mixer.stop(profile.appID);
    }
    m_silent = m_mixer.persistentlySilentAppIDs();
}

void MixerController::setVolume(float volume, const QString &appID)
{
    // Like the other setters, derives a new profile from the current one, so the remaining
    // settings carry over.
    store(MixerPolicy::withVolume(volume, profile(appID)));
}

void MixerController::setMuted(bool isMuted, const QString &appID)
{
    store(isMuted ? MixerPolicy::muted(profile(appID)) : MixerPolicy::unmuted(profile(appID)));
}

void MixerController::toggleMute(const QString &appID)
{
    store(MixerPolicy::toggleMute(profile(appID)));
}

void MixerController::setRoute(const std::optional<QString> &route, const QString &appID)
{
    store(MixerPolicy::withRoute(route, profile(appID)));
}

void MixerController::setSecondaryRoute(const std::optional<QString> &route, const QString &appID)
{
    store(MixerPolicy::withSecondaryRoute(route, profile(appID)));
}

void MixerController::reset(const QString &appID)
{
    m_profiles.remove(appID);
    // Forgetting the start time too lets the next edit bind to the process known then.
    m_profileStartTimes.remove(appID);
    m_mixer.stop(appID);
    changed.emit();
}

void MixerController::deactivateAll()
{
    // Stops the lanes only; the profiles stay and a later edit can apply them again.
    m_mixer.stopAll();
    refreshLaneHealth();
}

void MixerController::refreshLaneHealth()
{
    m_silent = m_mixer.persistentlySilentAppIDs();
    changed.emit();
}

} // namespace ferrick::audio
