#pragma once

#include "FerrickSTT/DictationDeliveryOutcome.h"

#include <QtGlobal>

namespace ferrick::stt {

namespace DictationClipboardRestorePolicy {
/// Put the person's clipboard back only after a paste at the caret, when the
/// text is not to be kept, and when nothing else wrote to the clipboard since
/// the dictation's own write.
bool shouldRestore(const DictationDeliveryOutcome &outcome, bool keepsInClipboard, qint64 changeCountAtDelivery,
                   qint64 changeCountNow);
} // namespace DictationClipboardRestorePolicy

} // namespace ferrick::stt
