#pragma once

#include "FerrickClipboard/ClipboardItemKind.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace ferrick::clipboard {

class MultiRepresentationPayload;

/// How the clipboard panel puts an item back on the clipboard. Every operation
/// replaces the whole clipboard and first arms the capture service's one-shot
/// echo suppression for exactly what it writes, so the write is not recorded
/// as a new copy. Main thread.
class PanelPasteboardWriting
{
public:
    virtual ~PanelPasteboardWriting() = default;

    /// The text as plain text.
    virtual void copy(const QString &text) = 0;
    /// The image as PNG (converted; the bytes as they are when they cannot be).
    virtual void copyImage(const QByteArray &data) = 0;
    /// RTF (kind rtf) or HTML (kind html) plus its plain text, or `plainFallback`
    /// when no plain text can be read from the data.
    virtual void copyRich(const QByteArray &data, ClipboardItemKind kind, const QString &plainFallback) = 0;
    /// Every stored representation, in the payload's write-back order.
    virtual void copyMulti(const MultiRepresentationPayload &payload) = 0;
    /// The files.
    virtual void copyFiles(const QList<QUrl> &files) = 0;
};

} // namespace ferrick::clipboard
