#pragma once

#include "FerrickCore/GlancePolicy.h"
#include "FerrickCore/GlanceState.h"

#include <QString>

#include <optional>

namespace ferrick::app {

/// A short notice in the compact hub ("Ondrel v0.23.0", "Pick a transcription
/// model to dictate"): shown ahead of every glance line until it expires, then
/// the glances come back by themselves.
struct GlanceFlash {
    QString text;
    /// Seconds since 1970.
    double expiresAt = 0;

    friend bool operator==(const GlanceFlash &, const GlanceFlash &) = default;
};

/// What the primary surface shows in its compact form.
struct ShownGlance {
    std::optional<QString> text;
    bool isAmbient = false;

    friend bool operator==(const ShownGlance &, const ShownGlance &) = default;
};

/// The one decision point of the compact hub's line. Pure: the time is passed in.
namespace ShellGlance {

/// A flash that has not expired (now < expiresAt) wins and is never ambient;
/// otherwise the policy decides over `state`, and the line is ambient exactly
/// when the policy calls it so and shows a line.
ShownGlance compose(const std::optional<GlanceFlash> &flash, const core::GlanceState &state,
                    const core::GlancePolicy &policy, double now);

} // namespace ShellGlance

} // namespace ferrick::app
