#pragma once

#include "FerrickClipboard/FrontmostActivityLog.h"
#include "FerrickClipboard/PasteboardWriterIdentifying.h"
#include "FerrickCoreTypes/Signal.h"

namespace ferrick::clipboard {

class FrontmostApplicationTracker;

/// The writer candidates from the front-application activations: the
/// application in front at the previous change, then every one activated
/// since. (The clipboard owner's own application is added by the capture
/// service from the snapshot.) Main thread.
class FrontmostActivityWriterIdentifier final : public PasteboardWriterIdentifying
{
public:
    explicit FrontmostActivityWriterIdentifier(FrontmostApplicationTracker &tracker);

    QStringList writerCandidateBundleIDs() override;
    const FrontmostActivityLog &log() const { return m_log; }

private:
    FrontmostActivityLog m_log;
    core::Subscription m_subscription;
};

} // namespace ferrick::clipboard
