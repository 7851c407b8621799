#pragma once

#include "FerrickClipboard/ClipboardItem.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace ferrick::clipboard {

/// One line of the clipboard panel: what the list shows of a history item.
struct ClipboardRow {
    QUuid id;
    ClipboardItemKind kind = ClipboardItemKind::Text;
    QString preview;
    std::optional<QString> sourceAppName;
    bool isPinned = false;
    /// A file row none of whose files can be found; false for other kinds.
    bool isFileUnavailable = false;
    std::optional<QByteArray> thumbnailBlob;
    /// The copied content's size in bytes (a text longer than its preview is
    /// only whole in its payload).
    qint64 byteSize = 0;

    /// The item's fields; `isFileUnavailable` false.
    static ClipboardRow fromItem(const ClipboardItem &item)
    {
        return {item.id, item.kind, item.preview, item.sourceAppName, item.isPinned, false, item.thumbnailBlob,
                item.byteSize};
    }

    friend bool operator==(const ClipboardRow &, const ClipboardRow &) = default;
};

} // namespace ferrick::clipboard
