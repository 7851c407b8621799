/*
 * Feeds the tracker's activations into a log and returns its list as writer candidates. Each call
 * ends the period, so a second call straight after gives at most the anchor.
 */
#include "FerrickClipboard/FrontmostActivityWriterIdentifier.h"

#include "FerrickClipboard/FrontmostApplicationTracker.h"

namespace ferrick::clipboard {

FrontmostActivityWriterIdentifier::FrontmostActivityWriterIdentifier(FrontmostApplicationTracker &tracker)
    : m_log{tracker.current().bundleID, {}, {}, std::nullopt, false}
    , m_subscription(tracker.observeActivation([this](const std::optional<QString> &id) { m_log.record(id); }))
{
}

QStringList FrontmostActivityWriterIdentifier::writerCandidateBundleIDs()
{
    return m_log.consult();
}

} // namespace ferrick::clipboard
