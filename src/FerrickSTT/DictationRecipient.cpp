/*
 * Picks which application identifier counts as the recipient; an absent identifier on the chosen
 * side stays absent.
 */
#include "FerrickSTT/DictationRecipient.h"

namespace ferrick::stt::DictationRecipient {

std::optional<QString> bundleID(bool ownEditorIsKey, const std::optional<QString> &ownBundleID,
                                const std::optional<QString> &frontmost)
{
    return ownEditorIsKey ? ownBundleID : frontmost;
}

} // namespace ferrick::stt::DictationRecipient
