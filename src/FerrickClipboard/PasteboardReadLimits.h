#pragma once

#include <QtGlobal>

#include <chrono>

namespace ferrick::clipboard {

/// How long and how much one read of the clipboard may take. The caps hold
/// while the data arrives: an owner streaming more is cut off at the cap.
struct PasteboardReadLimits {
    /// The whole read (targets and every piece of content) ends by then.
    std::chrono::milliseconds deadline{5000};
    /// Plain text: twice the store's payload cap, so texts just above it are
    /// still kept as a preview.
    qint64 maxTextBytes = 20 * 1024 * 1024;
    /// RTF and HTML (10 MiB).
    qint64 maxRichBytes = 10 * 1024 * 1024;
    /// Images (25 MiB).
    qint64 maxImageBytes = 25 * 1024 * 1024;
    /// A file list.
    qint64 maxFileListBytes = 1024 * 1024;
    /// Everything of a full capture together (dictation's snapshot).
    qint64 maxFullCaptureBytes = 64 * 1024 * 1024;
};

} // namespace ferrick::clipboard
