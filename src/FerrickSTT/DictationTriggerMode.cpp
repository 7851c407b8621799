/*
 * Gives a trigger mode its texts: the name comes from the enum's case table, the hint from a
 * switch.
 */
#include "FerrickSTT/DictationTriggerMode.h"

namespace ferrick::stt {

QString spokenName(DictationTriggerMode mode)
{
    return core::displayName(mode);
}

QString hint(DictationTriggerMode mode)
{
    switch (mode) {
    case DictationTriggerMode::Toggle:
        return QStringLiteral("Press again to stop.");
    case DictationTriggerMode::HoldToSpeak:
        return QStringLiteral("Stops the moment you let the keys go.");
    case DictationTriggerMode::Automatic:
        break;
    }
    // Automatic ends here, as would a value outside the enum, so a hint is returned either way.
    return QStringLiteral(
        "A quick tap keeps recording until the next tap; hold the keys down to speak only while held.");
}

} // namespace ferrick::stt
