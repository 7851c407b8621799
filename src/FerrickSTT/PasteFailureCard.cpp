/*
 * Chooses the notice for a failed paste; an unknown clipboard state is tested first, so that it
 * gets the neutral text without any clipboard claim.
 */
#include "FerrickSTT/PasteFailureCard.h"

namespace ferrick::stt::PasteFailureCard {

QString message(std::optional<bool> textIsInClipboard)
{
    if (!textIsInClipboard)
        return QStringLiteral("Text wasn't inserted");
    if (*textIsInClipboard)
        return QStringLiteral("Text wasn't inserted \u2014 press Ctrl+V to paste it yourself");
    return QStringLiteral("Text wasn't inserted, and it's no longer on your clipboard");
}

} // namespace ferrick::stt::PasteFailureCard
