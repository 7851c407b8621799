/*
 * Gathers the applications that came to the front between two consultations. record keeps the
 * first-seen order without repeats; consult puts the anchor first, then empties the period and
 * moves the anchor to the latest activation.
 */
#include "FerrickClipboard/FrontmostActivityLog.h"

namespace ferrick::clipboard {

void FrontmostActivityLog::record(const std::optional<QString> &bundleID)
{
    latest = bundleID;
    hasRecorded = true;
    if (bundleID && !seen.contains(*bundleID)) {
        seen.insert(*bundleID);
        since.append(*bundleID);
    }
}

QStringList FrontmostActivityLog::consult()
{
    QStringList result;
    if (anchor)
        result.append(*anchor);
    for (const QString &id : since) {
        if (!result.contains(id))
            result.append(id);
    }
    // With no activation in the period the anchor stays; latest may still be unset and would erase
    // it.
    if (hasRecorded)
        anchor = latest;
    since.clear();
    seen.clear();
    hasRecorded = false;
    return result;
}

} // namespace ferrick::clipboard
