#pragma once

#include "FerrickClipboard/ClipboardItem.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::clipboard {

class ClipboardDatabase;

/// Every statement that reads or changes the clipboard history. Synchronous:
/// each call runs on the database's serial queue and blocks the caller until
/// done. Failures throw platform::DatabaseError unchanged (a failed write
/// leaves the database as it was), except where noted.
class ClipboardHistoryStore
{
public:
    /// Unpinned rows kept at most.
    static constexpr int historyCap = 50;
    /// Budget on the bytes unpinned rows keep in the database (256 MiB).
    static constexpr qint64 maxUnpinnedPayloadBytes = 268435456;
    /// Pinned rows allowed.
    static constexpr int maxPinned = 20;

    explicit ClipboardHistoryStore(std::shared_ptr<ClipboardDatabase> database);

    ClipboardDatabase &database() const { return *m_database; }

    /// Adds the item with its payload (NULL when absent) and trims the unpinned
    /// history in the same transaction, then hands freed pages back. A private
    /// item is not written. Every insert adds a row; a UUID already stored fails
    /// on the UNIQUE constraint.
    void insert(const ClipboardItem &item, const std::optional<QByteArray> &payload);
    /// As insert(), without waiting: the write runs on the database's queue
    /// after everything submitted before it (a read made afterwards sees it),
    /// then `done` runs there too with the write's failure (null on success).
    /// Freed pages are handed back in the same transaction; failing that is
    /// logged and keeps the row. A private item is not written: `done` runs at
    /// once on the caller's thread.
    void insertInBackground(ClipboardItem item, std::optional<QByteArray> payload,
                            std::function<void(std::exception_ptr failure)> done);
    /// The newest non-private items (pinned included), newest first.
    std::vector<ClipboardItem> queryLast(int limit) const;
    /// The newest non-private pinned items, newest first.
    std::vector<ClipboardItem> queryPinned(int limit) const;
    /// Full-text search over preview and application name (every word must
    /// start a token; case and accents ignored), best match first, then newest;
    /// when that finds nothing, the fuzzy match over the 500 newest items.
    /// Blank queries return nothing without touching the database.
    std::vector<ClipboardItem> search(const QString &query, int limit) const;
    /// Pins or unpins. Pinning a 21st item throws ClipboardStoreError
    /// (PinLimitReached) and changes nothing; an unknown UUID changes nothing.
    /// Unpinning trims at once, so an old item may go right away.
    void setPinned(bool pinned, const QUuid &itemUUID);
    /// Deletes the item, pinned or not, then hands freed pages back.
    void deleteItem(const QUuid &itemUUID);
    /// The stored payload; none for an unknown UUID or a NULL payload.
    std::optional<QByteArray> payload(const QUuid &itemUUID) const;
    /// Deletes unpinned, non-private items created strictly before `cutoff`
    /// (seconds since 1970), then hands freed pages back.
    void deleteItems(double olderThanCutoff);
    /// Deletes every row, then rebuilds the file (VACUUM) and truncates the log.
    void clear();

    qint64 count() const;
    qint64 countVisible() const;
    qint64 countUnpinned() const;
    qint64 countPinned() const;

    /// Each white-space separated word as a quoted prefix phrase ("word"*), with
    /// double quotes doubled, joined by spaces.
    static QString buildFTSQuery(const QString &text);

private:
    void compactQuietly();
    std::vector<ClipboardItem> fuzzySearch(const QString &query, int limit) const;

    std::shared_ptr<ClipboardDatabase> m_database;
};

} // namespace ferrick::clipboard
