#pragma once

namespace ferrick::core {

/// How long a piece of hub content is meant to stay. Carried with the content;
/// nothing in the surface contract acts on it (content stays until dismissed or
/// replaced).
struct HubContentLifetime {
    double displayDuration = 0; ///< seconds
    bool dismissOnInactivity = false;
    double dismissDelay = 0; ///< seconds

    static const HubContentLifetime notification;   ///< 3 s, dismiss on inactivity
    static const HubContentLifetime hudReplacement; ///< 1.5 s, dismiss on inactivity
    static const HubContentLifetime mediaPlaying;   ///< a day: until dismissed
    static const HubContentLifetime liveActivity;   ///< a day: until dismissed

    friend bool operator==(const HubContentLifetime &, const HubContentLifetime &) = default;
};

inline constexpr HubContentLifetime HubContentLifetime::notification{3, true, 0.25};
inline constexpr HubContentLifetime HubContentLifetime::hudReplacement{1.5, true, 0.25};
inline constexpr HubContentLifetime HubContentLifetime::mediaPlaying{86400, false, 0.25};
inline constexpr HubContentLifetime HubContentLifetime::liveActivity{86400, false, 0.25};

} // namespace ferrick::core
