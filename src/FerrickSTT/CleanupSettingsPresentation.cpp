#include "FerrickSTT/CleanupSettingsPresentation.h"

namespace ferrick::stt {

namespace {

QString sentence()
{
    return QStringLiteral("Tidies punctuation and spelling, and writes English and Spanish words in Latin letters. "
                          "The system's built-in language model does it, on this computer; the text goes nowhere "
                          "else. Needs the system's on-device language model.");
}

} // namespace

QString CleanupSettingsPresentation::reasonText(CleanupUnavailableReason reason)
{
    switch (reason) {
    case CleanupUnavailableReason::SystemTooOld:
        return QStringLiteral("Not available on this system.");
    case CleanupUnavailableReason::DeviceNotEligible:
        return QStringLiteral("This computer does not support the on-device language model.");
    case CleanupUnavailableReason::AssistantOff:
        return QStringLiteral("Turn on the on-device language model in Settings to use it.");
    case CleanupUnavailableReason::ModelNotReady:
        return QStringLiteral("The on-device language model is still getting ready on this computer. "
                              "Try again in a while.");
    case CleanupUnavailableReason::PromptMissing:
        break;
    }
    return QStringLiteral("This copy of the app is missing a file it needs for this.");
}

CleanupSettingsPresentation CleanupSettingsPresentation::make(const CleanupAvailability &availability, bool storedOn)
{
    if (availability.isAvailable())
        return {sentence(), false, storedOn};
    return {sentence() + QLatin1Char(' ') + reasonText(*availability.unavailableReason), true, false};
}

} // namespace ferrick::stt
