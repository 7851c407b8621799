/*
 * Turns the dictation state into the texts and enabled flag of a menu item, with unavailability
 * overriding every other input.
 */
#include "FerrickSTT/DictationMenuPresentation.h"

namespace ferrick::stt {

DictationMenuPresentation DictationMenuPresentation::make(bool isRecording, bool isAvailable, const QString &shortcut,
                                                          const std::optional<QString> &secureInputNotice)
{
    if (!isAvailable)
        return {QStringLiteral("Dictation Unavailable"),
                QStringLiteral("The speech engine did not ship with this build"), false};
    // A present notice wins even when it is an empty string; the shortcut is only looked at
    // without one.
    QString subtitle = secureInputNotice ? *secureInputNotice
                       : !shortcut.isEmpty() ? shortcut
                                             : QStringLiteral("No shortcut set");
    return {isRecording ? QStringLiteral("Stop Dictation") : QStringLiteral("Start Dictation"), subtitle, true};
}

} // namespace ferrick::stt
