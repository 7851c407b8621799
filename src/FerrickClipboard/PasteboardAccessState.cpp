/*
 * Turns the system's raw access number into a state, and a state into the notice to show. The
 * provider feeds the number through the first mapping at each call and keeps no result, so a
 * changed permission shows at the next question.
 */
#include "FerrickClipboard/PasteboardAccessState.h"

namespace ferrick::clipboard {

PasteboardAccessState pasteboardAccessState(long long behavior)
{
    switch (behavior) {
    case 0:
    case 2:
        return PasteboardAccessState::Reads;
    case 1:
        return PasteboardAccessState::Asks;
    // Unknown values fall on the strict side: 3 or -1 gives Denied, so no read is attempted on a
    // guess.
    default:
        return PasteboardAccessState::Denied;
    }
}

std::optional<QString> noticeText(PasteboardAccessState state)
{
    switch (state) {
    case PasteboardAccessState::Reads:
        return std::nullopt;
    case PasteboardAccessState::Asks:
        return QStringLiteral("The system asks before Ondrel reads each copy, so the history is paused. Allow it in "
                              "Settings › Privacy & Security › Paste from Other Apps.");
    case PasteboardAccessState::Denied:
        return QStringLiteral("The system blocks Ondrel from reading copies, so the history is paused. Allow it in "
                              "Settings › Privacy & Security › Paste from Other Apps.");
    }
    // Reached only by a value outside the three enumerators, which then gives no notice.
    return std::nullopt;
}

GeneralPasteboardAccessProvider::GeneralPasteboardAccessProvider(bool supportsAccessBehavior,
                                                                 std::function<long long()> rawBehavior)
    : m_supportsAccessBehavior(supportsAccessBehavior)
    , m_rawBehavior(std::move(rawBehavior))
{
}

PasteboardAccessState GeneralPasteboardAccessProvider::currentAccess() const
{
    // Either condition alone gives Reads, and the raw function is then not called; an empty one
    // would throw.
    if (!m_supportsAccessBehavior || !m_rawBehavior)
        return PasteboardAccessState::Reads;
    return pasteboardAccessState(m_rawBehavior());
}

} // namespace ferrick::clipboard
