#pragma once

#include "FerrickUpdate/UpdateActivity.h"

#include <QStringList>

namespace ferrick::update {

/// What an update's relaunch would destroy.
namespace UpdateInstallPolicy {

/// The reasons, in this order, each only when its flag is set: the dictation
/// recording, the dictation text not ready yet, the file transcription.
QStringList interruptions(const UpdateActivity &activity);

/// Seconds without input after which an update set to install on quit is
/// installed on the person's behalf.
inline constexpr double quietThresholdSeconds = 1200;

/// Nothing at all is going on and the person has been away long enough; an
/// unknown (absent, negative or non-finite) idle time is never quiet.
bool isQuiet(const UpdateActivity &activity, std::optional<double> idleSeconds);

} // namespace UpdateInstallPolicy

} // namespace ferrick::update
