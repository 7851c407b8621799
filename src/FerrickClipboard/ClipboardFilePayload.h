#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace ferrick::clipboard {

/// The files of one file copy: for each its name and path at copy time and a
/// bookmark (FileBookmark) that finds the file again after a move or rename.
class ClipboardFilePayload
{
public:
    struct Entry {
        /// Last path component at copy time, for display.
        QString name;
        /// Absolute path at copy time (percent-decoded). Never used to find the file.
        QString path;
        /// FileBookmark bytes.
        QByteArray bookmark;
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    /// Memberwise; `entries` should not be empty.
    explicit ClipboardFilePayload(std::vector<Entry> entries);

    /// Keeps, in order, each URL that is a file URL, names something that exists
    /// and can be bookmarked; others are skipped silently. None when nothing is kept.
    static std::optional<ClipboardFilePayload> fromURLs(const QList<QUrl> &urls);
    /// Reads the stored form; none when it is not such JSON or has no entries.
    static std::optional<ClipboardFilePayload> fromSerialized(const QByteArray &bytes);

    /// Compact UTF-8 JSON with sorted keys: {"entries":[{"bookmark":"<Base64>","name":…,"path":…}]},
    /// "/" written as "\/".
    QByteArray serialized() const;

    const std::vector<Entry> &entries() const { return m_entries; }
    QStringList names() const;
    /// The files that can still be found through their bookmarks, in entry order.
    /// The files still at their recorded places, without looking anywhere else
    /// (quick); a moved file is left out.
    QList<QUrl> urlsInPlace() const;
    QList<QUrl> resolvedURLs() const;

    friend bool operator==(const ClipboardFilePayload &, const ClipboardFilePayload &) = default;

private:
    std::vector<Entry> m_entries;
};

} // namespace ferrick::clipboard
