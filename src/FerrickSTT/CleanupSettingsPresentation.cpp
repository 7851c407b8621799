/*
 * Works out what the settings page shows for the clean-up switch. The caption starts with the same
 * sentence in both cases; when the model is unavailable, the reason follows it and the switch is
 * shown off and disabled. The stored setting comes in as a value, so nothing here changes it.
 */
#include "FerrickSTT/CleanupSettingsPresentation.h"

#include "FerrickSTT/LocalModelEndpoint.h"

namespace ferrick::stt {

namespace {

QString sentence()
{
    return QStringLiteral("Tidies punctuation and spelling, and writes English and Spanish words in Latin letters. "
                          "A language model service on this computer does it; the text goes nowhere else.");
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
        // Both markers are filled by one arg call, so a percent sign inside the address is not
        // taken for the second marker.
        return QStringLiteral("Needs a local model service with a model loaded, such as llama-server or Ollama, "
                              "answering at %1 or at the address on this computer set in %2.")
            .arg(LocalModelEndpoint::defaultAddress(), LocalModelEndpoint::preferenceKey());
    case CleanupUnavailableReason::PromptMissing:
        break;
    }
    // Reached for PromptMissing, which breaks out of the switch.
    return QStringLiteral("This copy of the app is missing a file it needs for this.");
}

CleanupSettingsPresentation CleanupSettingsPresentation::make(const CleanupAvailability &availability, bool storedOn)
{
    if (availability.isAvailable())
        return {sentence(), false, storedOn};
    // Relies on unavailableReason being set whenever isAvailable is false, since it is
    // dereferenced unchecked. A stored "on" is shown as off here, and shows on again once the
    // model is available.
    return {sentence() + QLatin1Char(' ') + reasonText(*availability.unavailableReason), true, false};
}

} // namespace ferrick::stt
