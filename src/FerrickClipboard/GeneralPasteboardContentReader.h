#pragma once

#include "FerrickClipboard/PasteboardContentReading.h"
#include "FerrickClipboard/PasteboardReadLimits.h"

namespace ferrick::platform {
class ApplicationDirectory;
class Pasteboard;
} // namespace ferrick::platform

namespace ferrick::clipboard {

class PasteboardReadGate;

/// Reads a pasteboard into a snapshot: TARGETS first, then only the targets
/// listed, each within the limits; the owner's application and program names
/// come from the application directory (when given), looked up before the
/// first target is asked for, while the owner is sure to be running. Any
/// thread but the main one.
class GeneralPasteboardContentReader final : public PasteboardContentReading
{
public:
    explicit GeneralPasteboardContentReader(platform::Pasteboard &pasteboard,
                                            platform::ApplicationDirectory *applications = nullptr,
                                            PasteboardReadLimits limits = {});

    /// Text (UTF8_STRING, then STRING), the target list, RTF, HTML, PNG or
    /// (without text) another image, and file URLs. A copy whose
    /// x-kde-passwordManagerHint is "secret" is not read beyond its targets,
    /// which then carry the concealed marker; a copy whose owner is a phone
    /// link carries the remote-copy marker. None when the owner does not
    /// answer in time or the transfer fails.
    std::optional<PasteboardSnapshot> readContent(const FrontmostApplication &frontmost) override;

    /// Every target of the clipboard, read under `gate`, with the content
    /// fields filled from them. None when any target times out, fails, or the
    /// whole goes over maxFullCaptureBytes: such a clipboard cannot be put
    /// back whole, so it is not put back at all.
    std::optional<PasteboardSnapshot> captureFull(const FrontmostApplication &frontmost, PasteboardReadGate &gate);

private:
    platform::Pasteboard &m_pasteboard;
    platform::ApplicationDirectory *m_applications;
    PasteboardReadLimits m_limits;
};

} // namespace ferrick::clipboard
