/*
 * Judges from an activity snapshot what a relaunch would destroy and whether the moment is quiet
 * enough for one.
 */
#include "FerrickUpdate/UpdateInstallPolicy.h"

#include <cmath>

namespace ferrick::update::UpdateInstallPolicy {

QStringList interruptions(const UpdateActivity &activity)
{
    QStringList reasons;
    if (activity.modules.dictationRecording)
        reasons.append(QStringLiteral("The dictation recording in progress will be lost."));
    if (activity.dictationTranscribing)
        reasons.append(QStringLiteral("The dictation text that is not ready yet will be lost."));
    if (activity.modules.fileTranscribing)
        reasons.append(QStringLiteral("The file transcription in progress will be cancelled."));
    return reasons;
}

bool isQuiet(const UpdateActivity &activity, std::optional<double> idleSeconds)
{
    // Stricter than interruptions(): a paused focus timer or a keep-awake session loses nothing
    // but still prevents quiet.
    if (activity != UpdateActivity{})
        return false;
    // The finite test rejects infinity, which would pass the threshold; negative values fail the
    // comparison.
    return idleSeconds && std::isfinite(*idleSeconds) && *idleSeconds >= quietThresholdSeconds;
}

} // namespace ferrick::update::UpdateInstallPolicy
