/*
 * Allows the restore only if all three conditions hold; a count of 12 at delivery and 13 now
 * refuses it.
 */
#include "FerrickSTT/DictationClipboardRestorePolicy.h"

namespace ferrick::stt::DictationClipboardRestorePolicy {

bool shouldRestore(const DictationDeliveryOutcome &outcome, bool keepsInClipboard, qint64 changeCountAtDelivery,
                   qint64 changeCountNow)
{
    return outcome.isPastedAtCursor() && !keepsInClipboard && changeCountNow == changeCountAtDelivery;
}

} // namespace ferrick::stt::DictationClipboardRestorePolicy
