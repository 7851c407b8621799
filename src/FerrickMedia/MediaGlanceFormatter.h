#pragma once

#include "FerrickMedia/TrackInfo.h"

namespace ferrick::media {

/// The texts of now playing: the glance line and positions.
struct MediaGlanceFormatter {
    /// The longest glance, in characters people see.
    qsizetype maxGlance = 60;

    /// "♪ Title · Artist" (no separator without an artist), cut to 59
    /// characters and "…" when longer than `maxGlance`.
    QString glance(const TrackInfo &track) const;
    /// "m:ss" of the whole seconds, minutes never folded into hours; "0:00" for
    /// anything but a finite number above 0.
    static QString timecode(double seconds);
};

/// Whether next and previous are offered: not for a track a web browser plays.
namespace MediaTransportCapability {
bool supportsSkip(const QString &bundleIdentifier);
}

} // namespace ferrick::media
