#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace ferrick::platform {
class Pasteboard;
}

namespace ferrick::clipboard {

/// What one read of the clipboard yields.
struct PasteboardSnapshot {
    /// The plain text (UTF8_STRING, else STRING).
    std::optional<QString> text;
    /// The application in front when the read started.
    std::optional<QString> sourceBundleID;
    std::optional<QString> sourceAppName;
    /// Every target the owner lists, in its order; the concealed marker is
    /// added when the owner marks the copy secret (x-kde-passwordManagerHint),
    /// the remote-copy marker when the owner is a phone link.
    QStringList pasteboardTypes;
    /// PNG when offered, else another image type under the reading rules.
    std::optional<QByteArray> imageData;
    std::optional<QByteArray> rtfData;
    /// UTF-8 (an owner's UTF-16 HTML is converted).
    std::optional<QByteArray> htmlData;
    /// File URLs only, in the owner's order.
    QList<QUrl> fileURLs;
    /// Reads the image later when the reader deferred it (main thread).
    std::function<std::optional<QByteArray>()> imageDataLoader;
    /// One map per item of every readable target, for a full capture only.
    std::vector<QMap<QString, QByteArray>> rawItemRepresentations;
    /// The application owning the clipboard when it was read (the copy's
    /// writer); none when unknown or Ondrel itself.
    std::optional<QString> writerBundleID;
    /// The image was over the image cap, so it was not read.
    bool imageTooLarge = false;

    /// imageData, else the loader's result, else none.
    std::optional<QByteArray> resolvedImageData() const;

    /// Puts rawItemRepresentations back on the clipboard (its first item: the
    /// X11 clipboard holds one), or clears it when there is none. Returns the
    /// change count after the write. Main thread.
    qint64 restore(platform::Pasteboard &pasteboard) const;
};

} // namespace ferrick::clipboard
