/*
 * Turns an application's audio profile into the gain and route the mixer acts on, and derives
 * changed profiles from old ones. Nothing here keeps state: each profile function returns a new
 * value and leaves its argument alone. PerAppMixer takes the id check, the gain and the
 * default-output comparison from here.
 */
#include "FerrickAudio/MixerPolicy.h"

#include <cmath>

namespace ferrick::audio {

std::optional<qint64> validPid(const QString &appID)
{
    bool ok = false;
    const qlonglong v = appID.toLongLong(&ok, 10);
    // toLongLong() skips blanks and takes a sign, so the first character must be a digit: "+12"
    // and " 12" are refused, as is 2147483648.
    if (!ok || appID.isEmpty() || !appID.front().isDigit() || v <= 0 || v >= (1ll << 31))
        return std::nullopt;
    return v;
}

namespace MixerPolicy {

float effectiveGain(const AppAudioProfile &profile)
{
    return profile.isMuted ? 0.0f : clampedVolume(profile.volume);
}

bool requiresActiveLane(const AppAudioProfile &profile)
{
    return !profile.isNeutral();
}

QString resolvedRoute(const AppAudioProfile &profile, const QString &systemDefault)
{
    return profile.routeDeviceID.value_or(systemDefault);
}

bool defaultOutputDidChange(const std::optional<QString> &previous, const std::optional<QString> &current)
{
    if (!previous || !current)
        return previous.has_value() != current.has_value();
    return *previous != *current;
}

bool defaultOutputDidChange(const std::optional<QString> &previous, const ServerReading<QString> &current)
{
    return current.known && defaultOutputDidChange(previous, current.value);
}

AppAudioProfile withVolume(float v, const AppAudioProfile &p)
{
    return {p.appID, clampedVolume(v), p.isMuted, p.routeDeviceID, std::nullopt};
}

AppAudioProfile muted(const AppAudioProfile &p)
{
    return {p.appID, p.volume, true, p.routeDeviceID, std::nullopt};
}

AppAudioProfile unmuted(const AppAudioProfile &p)
{
    return {p.appID, p.volume, false, p.routeDeviceID, std::nullopt};
}

AppAudioProfile toggleMute(const AppAudioProfile &p)
{
    return p.isMuted ? unmuted(p) : muted(p);
}

AppAudioProfile withRoute(const std::optional<QString> &route, const AppAudioProfile &p)
{
    return {p.appID, p.volume, p.isMuted, route, std::nullopt};
}

AppAudioProfile withSecondaryRoute(const std::optional<QString> &route, const AppAudioProfile &p)
{
    return {p.appID, p.volume, p.isMuted, p.routeDeviceID, route};
}

quint32 scaledStreamVolume(quint32 own, float gain)
{
    // NaN fails every comparison, so it needs a test of its own before the cast below.
    if (std::isnan(gain) || gain <= 0)
        return 0;
    // The server's volume is the cube root of the linear amplitude, so a
    // linear gain multiplies it by the gain's cube root.
    const double scaled = std::round(double(own) * std::cbrt(double(gain)));
    // The cap keeps the cast in range. A gain of 8 turns 65536 into 131072, since cbrt(8) is 2; a
    // product above 2147483647 stops there.
    constexpr double maximum = double(0x7FFFFFFFu);
    return quint32(std::min(scaled, maximum));
}

} // namespace MixerPolicy

} // namespace ferrick::audio
