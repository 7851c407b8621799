#pragma once

#include "FerrickClipboard/ClipboardItem.h"
#include "FerrickClipboard/MultiRepresentationPayload.h"
#include "FerrickClipboard/PanelPasteboardWriting.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <vector>

namespace ferrick::clipboard::testsupport {

/// Records what the clipboard panel writes back, one line per write.
class RecordingPanelWriter final : public PanelPasteboardWriting
{
public:
    void copy(const QString &text) override { writes.push_back(QStringLiteral("text:") + text); }
    void copyImage(const QByteArray &data) override
    {
        writes.push_back(QStringLiteral("image:") + QString::fromLatin1(data.toHex()));
    }
    void copyRich(const QByteArray &data, ClipboardItemKind kind, const QString &plainFallback) override
    {
        writes.push_back(QStringLiteral("rich:%1:%2:%3")
                             .arg(core::rawValue(kind), QString::fromUtf8(data), plainFallback));
    }
    void copyMulti(const MultiRepresentationPayload &payload) override
    {
        writes.push_back(QStringLiteral("multi:") + payload.writeBackOrder().join(u','));
    }
    void copyFiles(const QList<QUrl> &files) override
    {
        QStringList paths;
        for (const QUrl &url : files)
            paths.append(url.toLocalFile());
        writes.push_back(QStringLiteral("files:") + paths.join(u','));
    }

    std::vector<QString> writes;
};

} // namespace ferrick::clipboard::testsupport
