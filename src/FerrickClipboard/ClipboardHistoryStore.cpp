/*
 * Stores, trims, searches and deletes clipboard items through the database's queue. An insert
 * trims the unpinned history in the same write, so old rows make room for new ones, and free pages
 * are reclaimed after rows are removed. Listing and searching return items without their payload,
 * which payload() loads for one item. A search asks the full-text index first and turns to fuzzy
 * scoring of recent items when that finds nothing. Private items are turned away on insert and
 * filtered out of lists and searches.
 */
#include "FerrickClipboard/ClipboardHistoryStore.h"

#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardFuzzyMatch.h"
#include "FerrickClipboard/ClipboardLogger.h"
#include "FerrickClipboard/ClipboardStoreError.h"
#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseQueue.h"

#include <algorithm>

namespace ferrick::clipboard {

using platform::DatabaseConnection;
using platform::DatabaseRow;

namespace {

// Bounds the work of the fuzzy fallback: it sees this many of the newest non-private items, and
// anything older can be found only through the full-text index.
constexpr int fuzzyCandidateCount = 500;

// Values are bound by position, so the column order here and the list in insertRow() must change
// together.
const QString insertSQL = QStringLiteral(
    "INSERT INTO clipboard_items\n"
    "  (uuid, kind, preview, byte_size,\n"
    "   source_bundle_id, source_app_name,\n"
    "   is_pinned, is_private, created_at,\n"
    "   payload_blob, thumbnail_blob)\n"
    "VALUES\n"
    "  (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// The budget counts the bytes a row keeps in the file: its byte size, except
// for a row without a payload, which keeps only its preview. A text above the
// payload cap is stored as a 1 KiB preview; counting its full length would let
// one huge copy wipe the whole unpinned history.
const QString trimSQL = QStringLiteral(
    "DELETE FROM clipboard_items WHERE id IN (\n"
    "  SELECT id FROM (\n"
    "    SELECT id,\n"
    "           ROW_NUMBER() OVER w AS rn,\n"
    "           SUM(CASE WHEN payload_blob IS NULL\n"
    "                    THEN MIN(byte_size, LENGTH(CAST(preview AS BLOB)))\n"
    "                    ELSE byte_size END) OVER w AS running\n"
    "      FROM clipboard_items\n"
    "     WHERE is_pinned = 0\n"
    "    WINDOW w AS (ORDER BY created_at DESC, id DESC)\n"
    "  )\n"
    "  WHERE rn > ? OR running > ?\n"
    ")");

// The payload is left out so that listing does not load large blobs. The column names are the ones
// itemFromRow() looks up, so a new item field needs a change in all three SELECT statements.
const QString newestSQL = QStringLiteral(
    "SELECT uuid, kind, preview, byte_size, source_bundle_id, source_app_name, is_pinned, is_private, created_at, "
    "thumbnail_blob FROM clipboard_items\n"
    "WHERE is_private = 0\n"
    "ORDER BY created_at DESC\n"
    "LIMIT ?");

const QString pinnedSQL = QStringLiteral(
    "SELECT uuid, kind, preview, byte_size, source_bundle_id, source_app_name, is_pinned, is_private, created_at, "
    "thumbnail_blob FROM clipboard_items\n"
    "WHERE is_private = 0 AND is_pinned = 1\n"
    "ORDER BY created_at DESC\n"
    "LIMIT ?");

// bm25() returns lower numbers for better matches, so ascending order puts the best first and the
// date settles ties. Columns carry the table name because preview and source_app_name exist in
// both tables.
const QString searchSQL = QStringLiteral(
    "SELECT clipboard_items.uuid, clipboard_items.kind, clipboard_items.preview, clipboard_items.byte_size, "
    "clipboard_items.source_bundle_id, clipboard_items.source_app_name, clipboard_items.is_pinned, "
    "clipboard_items.is_private, clipboard_items.created_at, clipboard_items.thumbnail_blob\n"
    "  FROM clipboard_items\n"
    "  JOIN clipboard_fts ON clipboard_items.id = clipboard_fts.rowid\n"
    " WHERE clipboard_fts MATCH ?\n"
    "   AND clipboard_items.is_private = 0\n"
    " ORDER BY bm25(clipboard_fts), clipboard_items.created_at DESC\n"
    " LIMIT ?");

// The comparison is strict: an item created exactly at the cutoff stays, as do pinned and private
// ones.
const QString retentionSQL = QStringLiteral(
    "DELETE FROM clipboard_items\n"
    "WHERE is_pinned = 0 AND is_private = 0 AND created_at < ?");

// Walks the unpinned rows from newest to oldest and deletes those beyond the row cap or the byte
// budget. With a budget of 100 and sizes 60, 30 and 20, the running totals are 60, 90 and 110, so
// the third row goes, and so does everything older. The id in the window order separates rows with
// equal dates; without it their sizes would be added in one step.
void trim(DatabaseConnection &db)
{
    db.execute(trimSQL, {ClipboardHistoryStore::historyCap, ClipboardHistoryStore::maxUnpinnedPayloadBytes});
}

qint64 countOf(DatabaseConnection &db, const QString &sql)
{
    return db.scalar(sql).toInteger().value_or(0);
}

ClipboardItem itemFromRow(const DatabaseRow &row)
{
    // Columns of the search statement are reported without their table prefix.
    ClipboardItem item;
    // A stored uuid that cannot be parsed is replaced by a random one, so the item still has an id
    // to show. No row carries that id, so it cannot be used to look the item up again.
    const QUuid id = QUuid::fromString(row.text(QStringLiteral("uuid")));
    item.id = id.isNull() ? QUuid::createUuid() : id;
    // A kind this code does not know is read as text, so one odd row does not spoil the whole
    // list.
    item.kind = core::fromRaw<ClipboardItemKind>(row.text(QStringLiteral("kind"))).value_or(ClipboardItemKind::Text);
    item.preview = row.text(QStringLiteral("preview"));
    item.byteSize = row.integer(QStringLiteral("byte_size"));
    item.sourceBundleID = row.optionalText(QStringLiteral("source_bundle_id"));
    item.sourceAppName = row.optionalText(QStringLiteral("source_app_name"));
    item.isPinned = row.integer(QStringLiteral("is_pinned")) != 0;
    item.isPrivate = row.integer(QStringLiteral("is_private")) != 0;
    item.createdAt = row.real(QStringLiteral("created_at"));
    item.thumbnailBlob = row.optionalBlob(QStringLiteral("thumbnail_blob"));
    return item;
}

std::vector<ClipboardItem> itemsFromRows(const std::vector<DatabaseRow> &rows)
{
    std::vector<ClipboardItem> items;
    items.reserve(rows.size());
    for (const auto &row : rows)
        items.push_back(itemFromRow(row));
    return items;
}

} // namespace

ClipboardHistoryStore::ClipboardHistoryStore(std::shared_ptr<ClipboardDatabase> database)
    : m_database(std::move(database))
{
}

namespace {

/// Adds the row and trims the unpinned history, inside the caller's transaction.
void insertRow(DatabaseConnection &db, const ClipboardItem &item, const std::optional<QByteArray> &payload)
{
    // The uuid column is UNIQUE, so inserting an id a second time breaks the constraint; it does
    // not replace the earlier row.
    db.execute(insertSQL,
               {uuidText(item.id), core::rawValue(item.kind), item.preview, item.byteSize, item.sourceBundleID,
                item.sourceAppName, item.isPinned, item.isPrivate, item.createdAt, payload, item.thumbnailBlob});
    // The new row is subject to the trim too: if its date is older than the rows that already fill
    // the cap, it is removed again at once.
    trim(db);
}

} // namespace

void ClipboardHistoryStore::insert(const ClipboardItem &item, const std::optional<QByteArray> &payload)
{
    // Private items are dropped silently; the caller gets no sign that nothing was stored.
    if (item.isPrivate)
        return;
    m_database->queue().write([&](DatabaseConnection &db) {
        insertRow(db, item, payload);
    });
    compactQuietly();
}

void ClipboardHistoryStore::insertInBackground(ClipboardItem item, std::optional<QByteArray> payload,
                                               std::function<void(std::exception_ptr failure)> done)
{
    // Nothing is queued for a private item, so the callback runs right here, before the function
    // returns. The null pointer reports that there was no failure.
    if (item.isPrivate) {
        if (done)
            done(nullptr);
        return;
    }
    // The job owns the item and the payload by move, since it may run after the caller's values
    // are gone.
    m_database->queue().writeInBackground(
        [item = std::move(item), payload = std::move(payload)](DatabaseConnection &db) {
            insertRow(db, item, payload);
            // Unlike insert(), this reclaims pages inside the job itself. The catch keeps a
            // failure here from leaving the job and being taken for a failed insert.
            try {
                // incremental_vacuum frees one page per step of the statement; run it to the end.
                db.query(QStringLiteral("PRAGMA incremental_vacuum"));
            } catch (const platform::DatabaseError &e) {
                ClipboardLogger::sync().error(QStringLiteral("reclaiming free pages failed: %1").arg(e.description()));
            }
        },
        std::move(done));
}

std::vector<ClipboardItem> ClipboardHistoryStore::queryLast(int limit) const
{
    // SQLite reads a negative LIMIT as no limit.
    return itemsFromRows(m_database->queue().read([&](DatabaseConnection &db) { return db.query(newestSQL, {limit}); }));
}

std::vector<ClipboardItem> ClipboardHistoryStore::queryPinned(int limit) const
{
    return itemsFromRows(m_database->queue().read([&](DatabaseConnection &db) { return db.query(pinnedSQL, {limit}); }));
}

std::vector<ClipboardItem> ClipboardHistoryStore::search(const QString &query, int limit) const
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString ftsQuery = buildFTSQuery(trimmed);
    auto items = itemsFromRows(m_database->queue().read([&](DatabaseConnection &db) { return db.query(searchSQL, {ftsQuery, limit}); }));
    // The fallback helps when letters are left out: "clpb" is no prefix of "clipboard", but its
    // letters occur there in order.
    if (!items.empty())
        return items;
    return fuzzySearch(trimmed, limit);
}

std::vector<ClipboardItem> ClipboardHistoryStore::fuzzySearch(const QString &query, int limit) const
{
    // The list must stay alive and unchanged while scored is in use, because scored holds pointers
    // into it.
    const auto candidates = queryLast(fuzzyCandidateCount);
    std::vector<std::pair<int, const ClipboardItem *>> scored;
    for (const auto &item : candidates)
        if (const auto s = ClipboardFuzzyMatch::score(query, item.preview))
            scored.emplace_back(*s, &item);
    // The candidates arrive newest first, and a stable sort keeps that order among equal scores.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<ClipboardItem> result;
    for (const auto &[s, item] : scored) {
        // Tested before adding, so a limit of zero or less gives an empty result.
        if (int(result.size()) >= limit)
            break;
        result.push_back(*item);
    }
    return result;
}

void ClipboardHistoryStore::setPinned(bool pinned, const QUuid &itemUUID)
{
    const QString uuid = uuidText(itemUUID);
    // The count and the update share one write, so no other write on the queue can come between
    // them and push the pins past the limit.
    m_database->queue().write([&](DatabaseConnection &db) {
        if (pinned) {
            const auto current = db.queryOne(QStringLiteral("SELECT is_pinned FROM clipboard_items WHERE uuid = ?"), {uuid});
            // An item that is already pinned skips the limit check, so pinning it again succeeds
            // even when the limit is reached.
            if (!current || current->integer(QStringLiteral("is_pinned")) == 0) {
                // Throws once maxPinned items are pinned. If the limit were 10, the check would
                // pass with 9 pinned and throw with 10. The exception leaves before the update, so
                // the item is unchanged.
                if (countOf(db, QStringLiteral("SELECT COUNT(*) FROM clipboard_items WHERE is_pinned = 1")) > maxPinned - 1)
                    throw ClipboardStoreError(ClipboardStoreError::Code::PinLimitReached);
            }
        }
        db.execute(QStringLiteral("UPDATE clipboard_items SET is_pinned = ? WHERE uuid = ?"), {pinned, uuid});
        // Unpinning returns the item to the set that is capped, which may now be too large. An old
        // item can therefore be deleted by the very call that unpins it. Pinning only shrinks that
        // set and needs no trim.
        if (!pinned)
            trim(db);
    });
}

void ClipboardHistoryStore::deleteItem(const QUuid &itemUUID)
{
    m_database->queue().write([&](DatabaseConnection &db) {
        // The delete trigger on the table removes the matching full-text entry, so no second
        // statement is needed.
        db.execute(QStringLiteral("DELETE FROM clipboard_items WHERE uuid = ?"), {uuidText(itemUUID)});
    });
    compactQuietly();
}

std::optional<QByteArray> ClipboardHistoryStore::payload(const QUuid &itemUUID) const
{
    // An unknown item and an item stored without a payload both give no value. The return type is
    // spelled out because the two return statements differ in type.
    return m_database->queue().read([&](DatabaseConnection &db) -> std::optional<QByteArray> {
        const auto row = db.queryOne(QStringLiteral("SELECT payload_blob FROM clipboard_items WHERE uuid = ?"), {uuidText(itemUUID)});
        if (!row)
            return std::nullopt;
        return row->optionalBlob(QStringLiteral("payload_blob"));
    });
}

void ClipboardHistoryStore::deleteItems(double olderThanCutoff)
{
    // The cutoff is compared directly with created_at and so must use the same time scale as the
    // items' createdAt.
    m_database->queue().write([&](DatabaseConnection &db) { db.execute(retentionSQL, {olderThanCutoff}); });
    compactQuietly();
}

// Removes pinned items as well. The order matters: VACUUM rebuilds the file without the deleted
// rows, and the checkpoint then moves the write-ahead log into the file and cuts the log to zero
// length. Done earlier, the checkpoint would miss what VACUUM writes. Both run outside a
// transaction, as SQLite requires, and errors reach the caller, unlike in compactQuietly().
void ClipboardHistoryStore::clear()
{
    auto &queue = m_database->queue();
    queue.write([](DatabaseConnection &db) { db.execute(QStringLiteral("DELETE FROM clipboard_items")); });
    queue.writeWithoutTransaction([](DatabaseConnection &db) { db.executeScript(QStringLiteral("VACUUM")); });
    queue.writeWithoutTransaction([](DatabaseConnection &db) { db.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
}

qint64 ClipboardHistoryStore::count() const
{
    return m_database->queue().read([](DatabaseConnection &db) { return countOf(db, QStringLiteral("SELECT COUNT(*) FROM clipboard_items")); });
}

// Uses the same is_private filter as the lists and the search, whereas count() includes private
// rows.
qint64 ClipboardHistoryStore::countVisible() const
{
    return m_database->queue().read(
        [](DatabaseConnection &db) { return countOf(db, QStringLiteral("SELECT COUNT(*) FROM clipboard_items WHERE is_private = 0")); });
}

qint64 ClipboardHistoryStore::countUnpinned() const
{
    return m_database->queue().read(
        [](DatabaseConnection &db) { return countOf(db, QStringLiteral("SELECT COUNT(*) FROM clipboard_items WHERE is_pinned = 0")); });
}

qint64 ClipboardHistoryStore::countPinned() const
{
    return m_database->queue().read(
        [](DatabaseConnection &db) { return countOf(db, QStringLiteral("SELECT COUNT(*) FROM clipboard_items WHERE is_pinned = 1")); });
}

// Turns each word into a quoted prefix phrase, so that words such as AND or signs such as "-" are
// searched as text instead of being read as query syntax. Phrases joined by a space must all
// match. The input foo "bar becomes "foo"* """bar"*, with the inner quotation mark doubled.
QString ClipboardHistoryStore::buildFTSQuery(const QString &text)
{
    QStringList phrases;
    QString piece;
    auto flush = [&] {
        piece.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        // Several spaces in a row produce empty pieces, which must not become empty phrases.
        if (!piece.isEmpty())
            phrases.append(QLatin1Char('"') + piece + QStringLiteral("\"*"));
        piece.clear();
    };
    for (const QChar c : text) {
        if (c.isSpace())
            flush();
        else
            piece.append(c);
    }
    // The last word has no space after it, so it is still pending when the loop ends.
    flush();
    return phrases.join(QLatin1Char(' '));
}

// Runs after the row change has been committed, so a database error is logged and not thrown: the
// caller would otherwise take a completed insert or delete for a failed one. The free pages stay
// in the file for a later attempt.
void ClipboardHistoryStore::compactQuietly()
{
    try {
        m_database->reclaimFreePages();
    } catch (const platform::DatabaseError &e) {
        ClipboardLogger::sync().error(QStringLiteral("reclaiming free pages failed: %1").arg(e.description()));
    }
}

} // namespace ferrick::clipboard
