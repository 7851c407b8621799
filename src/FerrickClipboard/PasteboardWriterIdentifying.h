#pragma once

#include <QStringList>

namespace ferrick::clipboard {

/// Names every application that may have written the clipboard's change.
class PasteboardWriterIdentifying
{
public:
    virtual ~PasteboardWriterIdentifying() = default;
    /// The candidates since the previous call; starts a new period.
    virtual QStringList writerCandidateBundleIDs() = 0;
};

} // namespace ferrick::clipboard
