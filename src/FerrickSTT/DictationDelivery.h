#pragma once

namespace ferrick::stt {

/// The user's delivery preference for a finished dictation.
struct DictationDelivery {
    /// Paste the text at the caret of the front application.
    bool pastesAtCursor = true;
    /// Leave the dictated text on the clipboard instead of putting the user's
    /// previous clipboard back.
    bool keepsInClipboard = false;

    bool operator==(const DictationDelivery &) const = default;
};

} // namespace ferrick::stt
