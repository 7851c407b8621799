/*
 * Decides whether Return follows a paste; an empty `pasteState` compares unequal to Failed and so
 * allows it.
 */
#include "FerrickSTT/ReturnAfterPastePolicy.h"

namespace ferrick::stt::ReturnAfterPastePolicy {

bool shouldPressReturn(bool enabled, const DictationDeliveryOutcome &outcome,
                       std::optional<PasteVerificationState> pasteState)
{
    return enabled && outcome.isPastedAtCursor() && pasteState != PasteVerificationState::Failed;
}

} // namespace ferrick::stt::ReturnAfterPastePolicy
