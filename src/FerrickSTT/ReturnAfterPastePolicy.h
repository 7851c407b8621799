#pragma once

#include "FerrickSTT/DictationDeliveryOutcome.h"
#include "FerrickSTT/PasteVerificationState.h"

#include <optional>

namespace ferrick::stt {

namespace ReturnAfterPastePolicy {
/// Return follows a paste when enabled, the text was pasted at the caret and
/// the paste has not failed (no verdict yet counts as not failed).
bool shouldPressReturn(bool enabled, const DictationDeliveryOutcome &outcome,
                       std::optional<PasteVerificationState> pasteState);
} // namespace ReturnAfterPastePolicy

} // namespace ferrick::stt
