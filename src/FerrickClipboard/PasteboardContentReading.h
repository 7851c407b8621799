#pragma once

#include "FerrickClipboard/FrontmostApplication.h"
#include "FerrickClipboard/PasteboardSnapshot.h"

#include <optional>

namespace ferrick::clipboard {

/// Reads the clipboard's content away from the main thread. The caller
/// decides the application in front beforehand, on the main thread.
class PasteboardContentReading
{
public:
    virtual ~PasteboardContentReading() = default;
    /// None when the read failed or ran out of time; an empty clipboard gives
    /// an empty snapshot.
    virtual std::optional<PasteboardSnapshot> readContent(const FrontmostApplication &frontmost) = 0;
};

} // namespace ferrick::clipboard
