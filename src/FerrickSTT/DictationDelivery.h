#pragma once

#include "FerrickSTT/DictationDeliveryOutcome.h"
#include "FerrickSTT/FocusedTextTarget.h"

#include <QJsonObject>

#include <optional>

namespace ferrick::stt {

/// The person's delivery preference for dictated text.
struct DictationDelivery {
    /// Paste the text at the caret of the front application.
    bool pastesAtCursor = true;
    /// Leave the dictated text on the clipboard instead of putting the
    /// person's previous clipboard back.
    bool keepsInClipboard = false;

    /// First match wins: pasting off; no permission to post keystrokes; a
    /// focus that takes no text; a paste key found → pasted; else no paste
    /// key. An unknown focus is pasted into. `keepsInClipboard` plays no part.
    DictationDeliveryOutcome plan(FocusedTextTarget focus, bool canPostKeystrokes, bool pasteKeyFound) const;

    /// {"pastesAtCursor": bool, "keepsInClipboard": bool}.
    QJsonObject toJson() const;
    /// None when either key is missing or not a boolean.
    static std::optional<DictationDelivery> fromJson(const QJsonObject &object);

    friend bool operator==(const DictationDelivery &, const DictationDelivery &) = default;
};

} // namespace ferrick::stt
