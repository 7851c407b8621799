#pragma once

#include <QString>

#include <optional>

namespace ferrick::stt {

/// Title, subtitle and enabled state of the dictation item of the status menu.
struct DictationMenuPresentation {
    QString title;
    QString subtitle;
    bool isEnabled = false;

    /// "Start Dictation" / "Stop Dictation" with the secure-input notice, else
    /// the shortcut, else "No shortcut set"; "Dictation Unavailable", disabled,
    /// when the speech engine is not part of this build.
    static DictationMenuPresentation make(bool isRecording, bool isAvailable, const QString &shortcut,
                                          const std::optional<QString> &secureInputNotice);

    friend bool operator==(const DictationMenuPresentation &, const DictationMenuPresentation &) = default;
};

} // namespace ferrick::stt
