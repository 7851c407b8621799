/*
 * Turns successive Secure Input readings into one notice per off-to-on change, remembering the
 * last reading between calls.
 */
#include "FerrickCore/SecureEventInputEdgeDetector.h"

#include "FerrickCore/SecureEventInputNotice.h"

namespace ferrick::core {

bool SecureEventInputEdgeDetector::fired(bool isEnabled)
{
    const bool rising = isEnabled && !wasEnabled;
    // Stored on every call: readings off, on, on, off, on fire at the second and fifth.
    wasEnabled = isEnabled;
    return rising;
}

std::optional<QString> SecureEventInputEdgeDetector::poll(bool isEnabled, const std::optional<QString> &frontmostAppName)
{
    if (!fired(isEnabled))
        return std::nullopt;
    return SecureEventInputNotice::make(true, frontmostAppName).broadNotice();
}

} // namespace ferrick::core
