#pragma once

#include "FerrickCore/GlanceDecision.h"
#include "FerrickCore/GlanceState.h"

namespace ferrick::core {

/// Which glance line the compact surface shows. Pure: the time is passed in.
/// The application uses mediaTTL 3, layoutTTL 1.5 and audioTTL 1.5.
struct GlancePolicy {
    double mediaTTL = 0;  ///< seconds
    double layoutTTL = 0; ///< seconds
    double audioTTL = 0;  ///< seconds

    /// Recording, file transcription, meeting and focus-timer lines first (also
    /// while expanded); while collapsed, then the first transient line of
    /// layout, audio, media that was set no more than its TTL ago (0 ≤ age < TTL).
    GlanceDecision decide(const GlanceState &state, double now) const;
    /// The decision shows the meeting line (so the glance is ambient).
    bool isAmbient(const GlanceState &state, double now) const;

    friend bool operator==(const GlancePolicy &, const GlancePolicy &) = default;
};

} // namespace ferrick::core
