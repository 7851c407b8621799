/*
 * Judges whether a paste arrived by comparing the field's text before and after it.
 */
#include "FerrickSTT/PasteVerification.h"

namespace ferrick::stt::PasteVerification {

const std::vector<double> &checkDelaysSeconds()
{
    static const std::vector<double> delays{0.15, 0.35, 1.0};
    return delays;
}

bool confirmed(const QString &delivered, const std::optional<QString> &before, const std::optional<QString> &after)
{
    if (delivered.isEmpty())
        return true;
    if (!after)
        return false;
    // An unchanged field proves nothing, since it may have held the same text before the paste.
    if (before && *after == *before)
        return false;
    return after->contains(delivered, Qt::CaseSensitive);
}

} // namespace ferrick::stt::PasteVerification
