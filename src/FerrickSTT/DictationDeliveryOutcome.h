#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace ferrick::stt {

/// How one dictation was delivered: pasted at the caret, or left on the
/// clipboard for a reason, with the notices the person sees.
struct DictationDeliveryOutcome {
    enum class Reason { PastingOff, NowhereToPaste, NoAccessibility, NoPasteKey };
    struct LeftOnClipboard {
        Reason reason;
        friend bool operator==(const LeftOnClipboard &, const LeftOnClipboard &) = default;
    };
    struct PastedAtCursor {
        friend bool operator==(const PastedAtCursor &, const PastedAtCursor &) = default;
    };
    std::variant<LeftOnClipboard, PastedAtCursor> value;

    static DictationDeliveryOutcome leftOnClipboard(Reason reason) { return {LeftOnClipboard{reason}}; }
    static DictationDeliveryOutcome pastedAtCursor() { return {PastedAtCursor{}}; }

    bool isPastedAtCursor() const { return std::holds_alternative<PastedAtCursor>(value); }
    /// The reason the text was left on the clipboard; none when pasted.
    std::optional<Reason> leftReason() const;

    /// The notice for text left on the clipboard; none when pasted.
    std::optional<QString> spokenNotice() const;
    /// "Clipboard not restored".
    static QString clipboardNotRestoredNotice();
    /// That notice after a paste whose restore was offered but whose saved
    /// clipboard never arrived; none otherwise.
    std::optional<QString> lostRestoreNotice(bool restoreWasOffered, bool originalArrived) const;
    /// For delivery logs: "pastedAtCursor" or "leftOnClipboard(<reason>)".
    QString description() const;

    friend bool operator==(const DictationDeliveryOutcome &, const DictationDeliveryOutcome &) = default;
};

} // namespace ferrick::stt
