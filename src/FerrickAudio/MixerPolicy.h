#pragma once

#include "FerrickAudio/AudioApps.h"
#include "FerrickAudio/ServerReading.h"

#include <QMap>
#include <QSet>

#include <optional>

namespace ferrick::audio {

/// A lane's reported phase, output and last error.
struct MixerLaneStatus {
    enum class Phase { Idle, Running, Failed, Stopped };
    Phase phase = Phase::Idle;
    /// The route token of the output the lane's streams play on; none while not running.
    std::optional<QString> outputDeviceID;
    std::optional<QString> error;
    friend bool operator==(const MixerLaneStatus &, const MixerLaneStatus &) = default;
};

/// What the mixer controller asks of the engine.
class PerAppMixing
{
public:
    virtual ~PerAppMixing() = default;
    /// Plays the application as the profile says; false for an unusable id.
    virtual bool apply(const AppAudioProfile &profile, const AudioApp &app) = 0;
    /// The application plays untouched again.
    virtual void stop(const QString &appID) = 0;
    virtual void stopAll() = 0;
    virtual bool hasLane(const QString &appID) const = 0;
    /// Applications whose lane stays silent; always empty here, as no sound
    /// passes through Ondrel.
    virtual QSet<QString> persistentlySilentAppIDs() const = 0;
};

/// Pure decisions around the lanes.
namespace MixerPolicy {
inline float clampedVolume(float v) { return audio::clampedVolume(v); }
float effectiveGain(const AppAudioProfile &profile);
bool requiresActiveLane(const AppAudioProfile &profile);
QString resolvedRoute(const AppAudioProfile &profile, const QString &systemDefault);
inline bool followsSystemDefault(const std::optional<QString> &route) { return !route.has_value(); }
bool defaultOutputDidChange(const std::optional<QString> &previous, const std::optional<QString> &current);
/// An unknown reading (the read failed or ran out of time) is no change: the
/// default output did not move to none, it could not be seen.
bool defaultOutputDidChange(const std::optional<QString> &previous, const ServerReading<QString> &current);

AppAudioProfile withVolume(float v, const AppAudioProfile &profile);
AppAudioProfile muted(const AppAudioProfile &profile);
AppAudioProfile unmuted(const AppAudioProfile &profile);
AppAudioProfile toggleMute(const AppAudioProfile &profile);
AppAudioProfile withRoute(const std::optional<QString> &route, const AppAudioProfile &profile);
AppAudioProfile withSecondaryRoute(const std::optional<QString> &route, const AppAudioProfile &profile);

/// A stream's volume under a lane: its own volume times the gain, in the
/// server's units (65536 is 0 dB; the scale is the cube of the linear gain).
/// A gain of 0 or less gives 0.
quint32 scaledStreamVolume(quint32 own, float gain);
} // namespace MixerPolicy

/// The application id as a process id: a decimal integer from 1 to 2³¹ − 1.
std::optional<qint64> validPid(const QString &appID);

} // namespace ferrick::audio
