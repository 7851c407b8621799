/*
 * Turns a delivery outcome into the notices shown to the person and the text for logs. The notice
 * and the log text both get the reason through leftReason, where an empty result means the text
 * was pasted.
 */
#include "FerrickSTT/DictationDeliveryOutcome.h"

namespace ferrick::stt {

namespace {

QString reasonName(DictationDeliveryOutcome::Reason reason)
{
    switch (reason) {
    case DictationDeliveryOutcome::Reason::PastingOff:
        return QStringLiteral("pastingOff");
    case DictationDeliveryOutcome::Reason::NowhereToPaste:
        return QStringLiteral("nowhereToPaste");
    case DictationDeliveryOutcome::Reason::NoAccessibility:
        return QStringLiteral("noAccessibility");
    // Leaves the switch so that the final return serves this reason and the function has a value
    // on every path.
    case DictationDeliveryOutcome::Reason::NoPasteKey:
        break;
    }
    return QStringLiteral("noPasteKey");
}

} // namespace

std::optional<DictationDeliveryOutcome::Reason> DictationDeliveryOutcome::leftReason() const
{
    if (const auto *left = std::get_if<LeftOnClipboard>(&value))
        return left->reason;
    return std::nullopt;
}

std::optional<QString> DictationDeliveryOutcome::spokenNotice() const
{
    const auto reason = leftReason();
    if (!reason)
        return std::nullopt;
    // Other applications paste with Ctrl+V here.
    switch (*reason) {
    case Reason::PastingOff:
        return QStringLiteral("Copied \u2014 paste it with Ctrl+V");
    case Reason::NowhereToPaste:
        return QStringLiteral("No text field \u2014 paste with Ctrl+V");
    case Reason::NoAccessibility:
        return QStringLiteral("Copied \u2014 turn on Accessibility");
    // The last return belongs to this reason; it points to the menu because no paste key was
    // found.
    case Reason::NoPasteKey:
        break;
    }
    return QStringLiteral("Copied \u2014 press Edit \u203A Paste");
}

QString DictationDeliveryOutcome::clipboardNotRestoredNotice()
{
    return QStringLiteral("Clipboard not restored");
}

std::optional<QString> DictationDeliveryOutcome::lostRestoreNotice(bool restoreWasOffered, bool originalArrived) const
{
    // Text left on the clipboard, a restore that was not offered or an original that arrived each
    // give no notice.
    if (isPastedAtCursor() && restoreWasOffered && !originalArrived)
        return clipboardNotRestoredNotice();
    return std::nullopt;
}

QString DictationDeliveryOutcome::description() const
{
    if (const auto reason = leftReason())
        return QStringLiteral("leftOnClipboard(%1)").arg(reasonName(*reason));
    return QStringLiteral("pastedAtCursor");
}

} // namespace ferrick::stt
