#pragma once

#include "FerrickSTT/TranscriptCleanupModel.h"

#include <QString>

namespace ferrick::stt {

/// The clean-up switch of the settings page: its caption, whether it can be
/// used and whether it shows on. An unavailable model shows the switch off and
/// disabled with the reason, and leaves the stored setting alone.
struct CleanupSettingsPresentation {
    QString caption;
    bool isDisabled = false;
    bool showsOn = false;

    static CleanupSettingsPresentation make(const CleanupAvailability &availability, bool storedOn);
    /// The sentence that follows the caption for `reason`.
    static QString reasonText(CleanupUnavailableReason reason);

    bool operator==(const CleanupSettingsPresentation &) const = default;
};

} // namespace ferrick::stt
