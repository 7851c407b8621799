#pragma once

#include "FerrickClipboard/PanelPasteboardWriting.h"

namespace ferrick::platform {
class Pasteboard;
}
namespace ferrick::clipboard {
class ClipboardCaptureService;
}

namespace ferrick::app {

/// The clipboard panel's writer over the system clipboard: every write first
/// arms the capture service's one-shot suppression for what it writes, so a
/// copy back is not recorded again as a new row. Main thread.
class AppPasteboardWriter final : public clipboard::PanelPasteboardWriting
{
public:
    /// `captureService` may be null (nothing records copies, so nothing to suppress).
    AppPasteboardWriter(platform::Pasteboard &pasteboard, clipboard::ClipboardCaptureService *captureService);

    void copy(const QString &text) override;
    void copyImage(const QByteArray &data) override;
    void copyRich(const QByteArray &data, clipboard::ClipboardItemKind kind, const QString &plainFallback) override;
    void copyMulti(const clipboard::MultiRepresentationPayload &payload) override;
    void copyFiles(const QList<QUrl> &files) override;

private:
    platform::Pasteboard &m_pasteboard;
    clipboard::ClipboardCaptureService *m_capture;
};

} // namespace ferrick::app
