/*
 * Reads and writes notes, their lines, folders and labels in SQLite, with each public call running
 * its statements inside a block on the database queue. A read picks a filter, and loadNotes runs
 * it to build the notes first and attach their lines after, choosing between index lookups and one
 * pass over the lines. The list calls use the same filters but return just row numbers and
 * folders, and notesAt later turns such rows into whole notes. A search first becomes an FTS5
 * query, whose matching rows then go through those same loaders. Trashing sets a time on the note,
 * and constructing the store deletes the notes whose time is too old.
 */
#include "FerrickNotes/NotesStore.h"

#include "FerrickNotes/NotesDatabase.h"
#include "FerrickNotes/NotesText.h"
#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseQueue.h"

#include <QHash>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>

namespace ferrick::notes {

using platform::DatabaseArguments;
using platform::DatabaseConnection;
using platform::DatabaseRow;
using platform::DatabaseRowView;
using platform::DatabaseValue;

namespace {

/// Made per call: the sweep at open runs on the thread that opens notes.db,
/// which may still run while exit() destroys the statics.
platform::Logger trashLog()
{
    return platform::Logger(QStringLiteral("app.ferrick.notes"), QStringLiteral("trash"));
}

// SQL compares identifiers as text, so an id that is bound to a statement goes through here to
// have the same spelling when stored and when looked up.
QString idText(const QUuid &id)
{
    return NotesText::identifierText(id);
}

// Being noreturn, it lets the callers read their optional straight after the check.
[[noreturn]] void throwUnreadable(const QString &column)
{
    throw platform::DatabaseError(SQLITE_MISMATCH, SQLITE_MISMATCH,
                                  QStringLiteral("notes.db holds a value of the wrong type in column %1").arg(column));
}

// For the copied rows of folders and labels; notes and lines are read in place through Column
// instead.
QString requiredText(const DatabaseRow &row, const QString &column)
{
    const std::optional<QString> text = row.value(column).toText();
    if (!text)
        throwUnreadable(column);
    return *text;
}

double requiredReal(const DatabaseRow &row, const QString &column)
{
    const std::optional<double> value = row.value(column).toReal();
    if (!value)
        throwUnreadable(column);
    return *value;
}

// The replacement is made anew at each read and is not written back, so it identifies the record
// within that one result and finds no row later.
QUuid identifierOrNew(const QString &text)
{
    if (const std::optional<QUuid> id = NotesText::parseIdentifier(text))
        return *id;
    return QUuid::createUuid();
}

// The notes and their lines are read in place from the running statements
// (a search can list every note), each column found once per statement.

/// A column of a statement's rows, by index, with its name for the errors.
struct Column {
    int index;
    QString name;

    Column(const DatabaseRowView &row, const QString &column)
        : index(row.columnIndex(column))
        , name(column)
    {
    }

    // The view points into the current row. Bytes needed after that row must be copied, as
    // loadNotes does for the stored identifiers.
    QByteArrayView requiredUtf8(const DatabaseRowView &row) const
    {
        const std::optional<QByteArrayView> text = row.utf8(index);
        if (!text)
            throwUnreadable(name);
        return *text;
    }
    QString requiredText(const DatabaseRowView &row) const
    {
        const QByteArrayView text = requiredUtf8(row);
        return QString::fromUtf8(text.data(), text.size());
    }
    double requiredReal(const DatabaseRowView &row) const
    {
        const std::optional<double> value = row.real(index);
        if (!value)
            throwUnreadable(name);
        return *value;
    }
    // NULL is tested first, so that an unset time comes back empty while a value of the wrong type
    // still throws.
    std::optional<double> optionalReal(const DatabaseRowView &row) const
    {
        if (row.isNull(index))
            return std::nullopt;
        return requiredReal(row);
    }
    // Lenient, unlike the required readers: a value that does not read as an integer counts as
    // false, and any integer but 0 as true.
    bool flag(const DatabaseRowView &row) const { return row.integer(index).value_or(0) != 0; }
    /// The stored identifier, or a new one when it is not one (a foreign writer's row).
    QUuid identifierOrNew(const DatabaseRowView &row) const
    {
        if (const std::optional<QUuid> id = NotesText::parseIdentifier(requiredUtf8(row)))
            return *id;
        return QUuid::createUuid();
    }
};

// Columns are found by name, so a statement may give them in any order, but it has to select all
// of these.
struct NoteColumns {
    Column uuid, body, createdAt, updatedAt, pinned, colour, archivedAt, folder, deletedAt;

    explicit NoteColumns(const DatabaseRowView &row)
        : uuid(row, QStringLiteral("uuid"))
        , body(row, QStringLiteral("body"))
        , createdAt(row, QStringLiteral("created_at"))
        , updatedAt(row, QStringLiteral("updated_at"))
        , pinned(row, QStringLiteral("pinned"))
        , colour(row, QStringLiteral("colour"))
        , archivedAt(row, QStringLiteral("archived_at"))
        , folder(row, QStringLiteral("folder_uuid"))
        , deletedAt(row, QStringLiteral("deleted_at"))
    {
    }

    // Leaves the note's items empty; loadNotes adds them once all the notes are known. An
    // unreadable uuid, body or created_at stops the whole read with an error, while a missing
    // colour or folder just stays unset.
    Note note(const DatabaseRowView &row) const
    {
        Note note;
        note.id = uuid.identifierOrNew(row);
        note.text = body.requiredText(row);
        note.createdAt = createdAt.requiredReal(row);
        note.updatedAt = updatedAt.optionalReal(row);
        note.isPinned = pinned.flag(row);
        if (const std::optional<QString> raw = row.text(colour.index))
            note.colour = noteColourFromRaw(*raw);
        note.archivedAt = archivedAt.optionalReal(row);
        // A stored folder that does not parse as an identifier leaves the note in no folder,
        // rather than getting an invented one as the note's own uuid does.
        if (const std::optional<QByteArrayView> id = row.utf8(folder.index))
            note.folderID = NotesText::parseIdentifier(*id);
        note.deletedAt = deletedAt.optionalReal(row);
        return note;
    }
};

struct LineColumns {
    Column uuid, note, text, checked, position;

    explicit LineColumns(const DatabaseRowView &row)
        : uuid(row, QStringLiteral("uuid"))
        , note(row, QStringLiteral("note_uuid"))
        , text(row, QStringLiteral("text"))
        , checked(row, QStringLiteral("checked"))
        , position(row, QStringLiteral("position"))
    {
    }

    // The position has no sensible substitute, since the order of the lines depends on it, so a
    // line without a readable one throws.
    NoteItem item(const DatabaseRowView &row) const
    {
        const std::optional<qint64> at = row.integer(position.index);
        if (!at)
            throwUnreadable(position.name);
        return NoteItem{uuid.identifierOrNew(row), text.requiredText(row), checked.flag(row), *at};
    }
};

/// The most notes whose lines one statement asks for; fewer when the
/// connection takes fewer parameters.
constexpr int linesPerStatement = 500;

/// From this many notes found, and at least this share of every stored note
/// (1/8), their lines are read in one pass over all lines: looking each note's
/// lines up in the index costs several times more per line than reading on.
constexpr std::size_t notesForOnePass = 64;
constexpr std::size_t oneInNotesForOnePass = 8;

/// Their lines through IN lists of their stored identifiers, split at the
/// connection's parameter limit. Each IN list has the same length (the last
/// one filled up with NULL, which matches nothing), so the lines' statement
/// is prepared once.
void loadLinesByNote(DatabaseConnection &db, std::vector<Note> &notes, const QHash<QByteArray, std::size_t> &noteAt,
                     const std::vector<QByteArray> &identifiers)
{
    // At least 1, so that the loop below moves on. With a chunk of 500, 1200 notes take three
    // statements: two with 500 identifiers, and a last one with 200 identifiers and 300 NULLs.
    const int chunk = std::clamp(db.parameterLimit(), 1, linesPerStatement);
    // A chunk of 3 gives "?,?,?".
    QString placeholders = QStringLiteral("?");
    placeholders.reserve(chunk * 2);
    for (int i = 1; i < chunk; ++i)
        placeholders += QStringLiteral(",?");
    // Ordered by note, then position: the index on (note_uuid, position)
    // yields them so, without sorting.
    const QString lines = QStringLiteral("SELECT uuid, note_uuid, text, checked, position FROM note_items\n"
                                         "WHERE note_uuid IN (%1)\nORDER BY note_uuid, position")
                              .arg(placeholders);
    // Filled from the first row and kept for the later chunks: their statement is the same text,
    // so the column indexes stay right.
    std::optional<LineColumns> lineColumns;
    DatabaseArguments some;
    some.reserve(std::size_t(chunk));
    for (std::size_t first = 0; first < identifiers.size(); first += std::size_t(chunk)) {
        some.clear();
        for (std::size_t i = first; i < first + std::size_t(chunk); ++i)
            some.push_back(i < identifiers.size() ? DatabaseValue(QString::fromUtf8(identifiers[i])) : DatabaseValue());
        // The rows arrive in position order, and a note's identifier sits in one chunk, so
        // appending is enough to leave its lines in order.
        db.forEachRow(lines, some, [&](const DatabaseRowView &row) {
            if (!lineColumns)
                lineColumns.emplace(row);
            const QByteArrayView owner = lineColumns->note.requiredUtf8(row);
            // fromRawData wraps the row's bytes without copying them. That is enough for a lookup,
            // but this key must not be kept beyond the row.
            const auto found = noteAt.constFind(QByteArray::fromRawData(owner.data(), owner.size()));
            if (found != noteAt.cend())
                notes[*found].items.push_back(lineColumns->item(row));
        });
    }
}

/// Their lines in one pass over every line, in storage order, each note's
/// then put in position order (equal positions in storage order, as the
/// index has them). False, with the notes' lines left empty, when a position
/// is not a whole number: only the index orders those as SQLite compares them.
bool loadLinesInOnePass(DatabaseConnection &db, std::vector<Note> &notes, const QHash<QByteArray, std::size_t> &noteAt)
{
    std::optional<LineColumns> lineColumns;
    bool wholePositions = true;
    db.forEachRow(QStringLiteral("SELECT uuid, note_uuid, text, checked, position FROM note_items"), {},
                  [&](const DatabaseRowView &row) {
                      // Once one position has proved unusable the result is dropped anyway, so the
                      // remaining rows are passed over without work.
                      if (!wholePositions)
                          return;
                      if (!lineColumns)
                          lineColumns.emplace(row);
                      // A line whose note is not stored as text belongs to none of them.
                      const std::optional<QByteArrayView> owner = row.utf8(lineColumns->note.index);
                      if (!owner)
                          return;
                      const auto found = noteAt.constFind(QByteArray::fromRawData(owner->data(), owner->size()));
                      if (found == noteAt.cend())
                          return;
                      // Tested after the owner lookup, so a bad position matters only on a line of
                      // the wanted notes, and before item(), which could throw on it instead of
                      // letting the caller fall back to the index.
                      if (!row.value(lineColumns->position.index).isInteger()) {
                          wholePositions = false;
                          return;
                      }
                      notes[*found].items.push_back(lineColumns->item(row));
                  });
    // Compares positions alone; stable_sort then keeps lines of equal position in the order they
    // were read.
    const auto byPosition = [](const NoteItem &a, const NoteItem &b) { return a.position < b.position; };
    // On failure the lines read so far must go, because loadLinesByNote appends to the same notes
    // and would otherwise leave them twice. On success, positions read as 0, 2, 1 are sorted,
    // while 0, 1, 2 are left as they are.
    for (Note &note : notes) {
        if (!wholePositions)
            note.items.clear();
        else if (!std::is_sorted(note.items.begin(), note.items.end(), byPosition))
            std::stable_sort(note.items.begin(), note.items.end(), byPosition);
    }
    return wholePositions;
}

/// Whether `found` notes are many and at least an eighth of all stored.
bool isLargeShare(DatabaseConnection &db, std::size_t found)
{
    // Few notes are settled here, without the cost of counting the table.
    if (found < notesForOnePass)
        return false;
    const qint64 stored = db.scalar(QStringLiteral("SELECT COUNT(*) FROM notes")).toInteger().value_or(0);
    // Multiplied rather than divided, so nothing is rounded: 64 notes found of 512 stored give 512
    // >= 512, a large share, while 64 of 513 do not.
    return qint64(found * oneInNotesForOnePass) >= stored;
}

/// The notes of `sql` (rows of notes with every column) with their lines:
/// one statement for the notes, then their lines, looked up by note or, for
/// many notes, read in one pass. With `onlyRows` (ascending), only the notes
/// of those row identifiers; the others are passed over unread.
std::vector<Note> loadNotes(DatabaseConnection &db, const QString &sql, const DatabaseArguments &arguments,
                            const std::vector<qint64> *onlyRows = nullptr)
{
    std::vector<Note> notes;
    std::vector<QByteArray> identifiers; // as stored
    // Keyed by the identifier as stored, not by Note::id. A uuid that does not parse gets a new id
    // in the note, yet its lines still refer to the stored text.
    QHash<QByteArray, std::size_t> noteAt;
    std::optional<NoteColumns> noteColumns;
    int rowColumn = -1;
    db.forEachRow(sql, arguments, [&](const DatabaseRowView &row) {
        // The columns can be found only from a row, so this waits for the first one. The row
        // number is looked up just when there is a list to compare it with.
        if (!noteColumns) {
            noteColumns.emplace(row);
            if (onlyRows)
                rowColumn = row.columnIndex(QStringLiteral("id"));
        }
        // Comes before the uuid and body are read, so a note passed over costs no more than its
        // row number. The binary search is why onlyRows must be ascending.
        if (onlyRows && !std::binary_search(onlyRows->begin(), onlyRows->end(), row.integer(rowColumn).value_or(0)))
            return;
        const QByteArrayView stored = noteColumns->uuid.requiredUtf8(row);
        identifiers.push_back(stored.toByteArray());
        // Must come before the push_back below: the size at this moment is the index the note is
        // about to get.
        noteAt.insert(identifiers.back(), notes.size());
        notes.push_back(noteColumns->note(row));
    });
    if (notes.empty())
        return notes;
    // When the single pass gives up it returns false with the items emptied, and the lookup by
    // note below does the work from the start.
    if (isLargeShare(db, notes.size()) && loadLinesInOnePass(db, notes, noteAt))
        return notes;
    loadLinesByNote(db, notes, noteAt, identifiers);
    return notes;
}

// Shared by insertRows and setItems, whose arguments have to follow this order of columns.
const QString insertLine = QStringLiteral(
    "INSERT INTO note_items (uuid, note_uuid, text, checked, position)\nVALUES (?, ?, ?, ?, ?)");

// Letters, marks and numbers make up words and everything else parts them, so "foo_bar" is two
// words. Marks are included so that a letter followed by a combining accent is not cut in two.
bool isWordCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

// The kind is for callers to branch on; the text is what what() answers.
NotesStore::FolderError::FolderError(Kind kind)
    : std::runtime_error(kind == Kind::BlankName ? "the folder name is blank" : "no such folder")
    , kind(kind)
{
}

NotesStore::LabelError::LabelError(Kind kind)
    : std::runtime_error(kind == Kind::BlankName ? "the label name is blank" : "no such label")
    , kind(kind)
{
}

// The sweep measures age from sweepAt, not from the clock in now, which serves the calls that are
// given no time. A DatabaseError from it is logged and goes no further, so a failed clean-up does
// not keep the store from being constructed; other exceptions do pass through.
NotesStore::NotesStore(std::shared_ptr<NotesDatabase> database, double sweepAt, std::function<double()> now)
    : m_database(std::move(database))
    , m_now(std::move(now))
{
    try {
        purgeExpiredTrash(sweepAt, trashRetention);
    } catch (const platform::DatabaseError &error) {
        trashLog().error(QStringLiteral("trash sweep at open failed: %1").arg(error.description()));
    }
}

NotesStore::~NotesStore() = default;

// MARK: Reads

qint64 NotesStore::count()
{
    // Archived and trashed notes are counted too.
    return m_database->queue().read([](DatabaseConnection &db) {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM notes")).toInteger().value_or(0);
    });
}

// Pinned notes come first whatever their age, so with a limit of 1 an old pinned note is answered
// before a newer unpinned one. SQLite takes a negative limit as none.
std::vector<Note> NotesStore::queryLast(qint64 limit)
{
    return m_database->queue().read([limit](DatabaseConnection &db) {
        return loadNotes(db,
                         QStringLiteral("SELECT * FROM notes\nWHERE archived_at IS NULL AND deleted_at IS NULL\n"
                                        "ORDER BY pinned DESC, created_at DESC, id DESC\nLIMIT ?"),
                         {limit});
    });
}

namespace {

// Each list's rows and order, read whole ("*") or as row and folder alone.
const QString liveOrder = QStringLiteral("ORDER BY pinned DESC, created_at DESC, id DESC");
/// Every live note in the list's order, read along the index of that order.
const QString liveFilter = QStringLiteral("WHERE archived_at IS NULL AND deleted_at IS NULL\n") + liveOrder;
// Built from liveOrder, as liveFilter is, so that string must stay defined above them: the statics
// of one file are initialised in the order they are written.
const QString folderFilter =
    QStringLiteral("WHERE archived_at IS NULL AND deleted_at IS NULL AND folder_uuid = ?\n") + liveOrder;
// A note that is both archived and trashed is left out here and appears in the trash alone.
const QString archivedFilter =
    QStringLiteral("WHERE archived_at IS NOT NULL AND deleted_at IS NULL\nORDER BY archived_at DESC, id DESC");
// The argument is the oldest deletion time still shown. The >= here and the < in purgeExpiredTrash
// meet exactly, so a note deleted right at that time is still listed and not yet purged.
const QString trashFilter =
    QStringLiteral("WHERE deleted_at IS NOT NULL AND deleted_at >= ?\nORDER BY deleted_at DESC, id DESC");
/// The live notes among a JSON array of rows.
const QString someLiveFilter = QStringLiteral("WHERE id IN (SELECT value FROM json_each(?))\n"
                                              "  AND archived_at IS NULL AND deleted_at IS NULL\n")
    + liveOrder;

// Selecting every column also brings the id that loadNotes needs when it is given onlyRows.
QString whole(const QString &filter)
{
    return QStringLiteral("SELECT * FROM notes\n") + filter;
}

// loadListed reads these two columns by index, 0 and 1, so their order is fixed.
QString listed(const QString &filter)
{
    return QStringLiteral("SELECT id, folder_uuid FROM notes\n") + filter;
}

// One JSON text takes a single parameter however many rows there are, so the connection's
// parameter limit does not matter. The last comma becomes the closing bracket: rows 3 and 7 build
// "[3,7," and end as "[3,7]", and no rows give "[]".
QString jsonRows(const std::vector<qint64> &rows)
{
    QString list = QStringLiteral("[");
    for (const qint64 row : rows)
        list += QString::number(row) + QLatin1Char(',');
    if (rows.empty())
        list += QLatin1Char(']');
    else
        list.back() = QLatin1Char(']');
    return list;
}

/// The rows of `sql` (row number and folder) in its order; with `onlyRows`
/// (ascending), only those.
std::vector<NotesStore::ListedNote> loadListed(DatabaseConnection &db, const QString &sql,
                                               const DatabaseArguments &arguments,
                                               const std::vector<qint64> *onlyRows = nullptr)
{
    std::vector<NotesStore::ListedNote> notes;
    db.forEachRow(sql, arguments, [&](const DatabaseRowView &row) {
        const qint64 id = row.integer(0).value_or(0);
        if (onlyRows && !std::binary_search(onlyRows->begin(), onlyRows->end(), id))
            return;
        NotesStore::ListedNote note{id, std::nullopt};
        // A note without a folder, or with one that does not parse, is listed with none.
        if (const std::optional<QByteArrayView> folder = row.utf8(1))
            note.folderID = NotesText::parseIdentifier(*folder);
        notes.push_back(std::move(note));
    });
    return notes;
}

/// The rows of the search table matching `query`, ascending. Asked for its
/// rows alone (they are the notes' rows), FTS5 reads no content and no positions.
std::vector<qint64> matchingRows(DatabaseConnection &db, const QString &query)
{
    std::vector<qint64> rows;
    db.forEachRow(QStringLiteral("SELECT rowid FROM notes_fts WHERE notes_fts MATCH ?"), {query},
                  [&rows](const DatabaseRowView &row) { rows.push_back(row.integer(0).value_or(0)); });
    // Callers run binary searches over these rows, so the order is made certain here; rows that
    // already come ascending cost one check.
    if (!std::is_sorted(rows.begin(), rows.end()))
        std::sort(rows.begin(), rows.end());
    return rows;
}

/// A search's live notes in the list's order, through `load(sql, arguments,
/// onlyRows)`: empty without a match. Many found: every live note in order,
/// passing over the others, costs less than sorting the notes found anew.
template<typename Result, typename Load>
std::vector<Result> searchLive(DatabaseConnection &db, const QString &query, const Load &load,
                               const std::function<QString(const QString &)> &columns)
{
    const std::vector<qint64> rows = matchingRows(db, query);
    if (rows.empty())
        return {};
    // The matches counted here may include archived and trashed notes; the live filter leaves
    // those out in either branch. Passing the address of rows is fine because the load ends before
    // this function returns.
    if (isLargeShare(db, rows.size()))
        return load(db, columns(liveFilter), {}, &rows);
    // The last argument is spelled out because the default values of loadNotes and loadListed do
    // not apply when they are called through the template's parameter.
    return load(db, columns(someLiveFilter), {jsonRows(rows)}, nullptr);
}

} // namespace

// No folder means the live notes of all folders, not the notes that lie in none.
std::vector<Note> NotesStore::queryAll(const std::optional<QUuid> &folder)
{
    return m_database->queue().read([&folder](DatabaseConnection &db) {
        if (!folder)
            return loadNotes(db, whole(liveFilter), {});
        return loadNotes(db, whole(folderFilter), {idText(*folder)});
    });
}

std::vector<Note> NotesStore::queryArchived()
{
    return m_database->queue().read([](DatabaseConnection &db) { return loadNotes(db, whole(archivedFilter), {}); });
}

// With now at 1000 and a retention of 300, notes deleted at 700 or later are answered. Older ones
// are hidden even if no sweep has removed them yet.
std::vector<Note> NotesStore::queryTrash(double now, double retention)
{
    return m_database->queue().read(
        [now, retention](DatabaseConnection &db) { return loadNotes(db, whole(trashFilter), {now - retention}); });
}

// Blank text answers the whole live list, whereas text without a single word character, such as
// "!?", answers nothing.
std::vector<Note> NotesStore::search(const QString &text)
{
    const QString trimmed = NotesText::trimmed(text);
    if (trimmed.isEmpty())
        return queryAll();
    const std::optional<QString> query = ftsQuery(trimmed);
    if (!query)
        return {};
    return m_database->queue().read(
        [&query](DatabaseConnection &db) { return searchLive<Note>(db, *query, loadNotes, whole); });
}

// Gives the same notes in the same order as queryAll, but reads no bodies and no lines; the row
// numbers can be handed to notesAt for the part that is needed.
std::vector<NotesStore::ListedNote> NotesStore::listAll(const std::optional<QUuid> &folder)
{
    return m_database->queue().read([&folder](DatabaseConnection &db) {
        if (!folder)
            return loadListed(db, listed(liveFilter), {});
        return loadListed(db, listed(folderFilter), {idText(*folder)});
    });
}

std::vector<NotesStore::ListedNote> NotesStore::listArchived()
{
    return m_database->queue().read([](DatabaseConnection &db) { return loadListed(db, listed(archivedFilter), {}); });
}

std::vector<NotesStore::ListedNote> NotesStore::listTrash(double now, double retention)
{
    return m_database->queue().read(
        [now, retention](DatabaseConnection &db) { return loadListed(db, listed(trashFilter), {now - retention}); });
}

// Treats blank and wordless text as search does, so both answer the same notes in the same order.
std::vector<NotesStore::ListedNote> NotesStore::listSearch(const QString &text)
{
    const QString trimmed = NotesText::trimmed(text);
    if (trimmed.isEmpty())
        return listAll();
    const std::optional<QString> query = ftsQuery(trimmed);
    if (!query)
        return {};
    return m_database->queue().read(
        [&query](DatabaseConnection &db) { return searchLive<ListedNote>(db, *query, loadListed, listed); });
}

// Takes notes in any state, archived and trashed included. A row that no longer exists is left
// out, so the answer can be shorter than the request and must not be matched to it by index. The
// rows should be distinct, as loadNotes keeps one place per note when it hands out the lines.
std::vector<Note> NotesStore::notesAt(const std::vector<qint64> &rows)
{
    if (rows.empty())
        return {};
    // The array's own order: each row looked up by its number, in turn.
    return m_database->queue().read([&rows](DatabaseConnection &db) {
        // SQLite does not reorder a CROSS JOIN, so the array stays the outer loop; its key is the
        // index within the array, which gives back the order asked for.
        return loadNotes(db,
                         QStringLiteral("SELECT notes.* FROM json_each(?) AS wanted\n"
                                        "CROSS JOIN notes ON notes.id = wanted.value\nORDER BY wanted.key"),
                         {jsonRows(rows)});
    });
}

// Turns typed text into a query that wants each word as the start of some word in the note: "milk,
// egg" becomes "milk"* AND "egg"*, each word in its quotes. Quoting makes FTS5 take words such as
// OR and NOT as plain text instead of operators. Empty when the text holds no word.
std::optional<QString> NotesStore::ftsQuery(const QString &text)
{
    QStringList terms;
    QString word;
    // An empty word is skipped, so several separators in a row, or one at the start, add no term.
    const auto endWord = [&terms, &word] {
        if (word.isEmpty())
            return;
        // An FTS5 string: the word quoted, any quote inside doubled, then * for a prefix.
        terms.append(QLatin1Char('"') + QString(word).replace(QLatin1Char('"'), QStringLiteral("\"\""))
                     + QStringLiteral("\"*"));
        word.clear();
    };
    // Goes by whole code points, since a character outside the basic plane is two QChars and
    // neither half has the category of a letter.
    for (const char32_t c : text.toUcs4()) {
        if (isWordCharacter(c))
            word.append(QString::fromUcs4(&c, 1));
        else
            endWord();
    }
    // The last word has no separator after it to end it.
    endWord();
    if (terms.isEmpty())
        return std::nullopt;
    return terms.join(QStringLiteral(" AND "));
}

// MARK: Writes

namespace {

// Runs within the caller's write block, so the note and its lines are written together. The body
// is stored untrimmed and the lines keep the positions they carry, unlike in update and setItems.
// updatedAt and deletedAt are not written, so a note inserted here starts as neither edited nor
// trashed.
void insertRows(DatabaseConnection &db, const Note &note)
{
    db.execute(QStringLiteral("INSERT INTO notes (uuid, body, created_at, pinned, colour, archived_at, folder_uuid)\n"
                              "VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {idText(note.id), note.text, note.createdAt, note.isPinned,
                note.colour ? DatabaseValue(core::rawValue(*note.colour)) : DatabaseValue(), DatabaseValue(note.archivedAt),
                note.folderID ? DatabaseValue(idText(*note.folderID)) : DatabaseValue()});
    for (const NoteItem &item : note.items)
        db.execute(insertLine, {idText(item.id), idText(note.id), item.text, item.isChecked, item.position});
}

} // namespace

void NotesStore::insert(const Note &note)
{
    m_database->queue().write([&note](DatabaseConnection &db) { insertRows(db, note); });
}

void NotesStore::insertInBackground(const Note &note, platform::MainQueue &mainQueue,
                                    std::function<void(std::exception_ptr failure)> done)
{
    // The block holds its own copy of the note, because it may run after the caller's has gone.
    // The main queue is held by reference and must outlive the write.
    m_database->queue().writeInBackground([note](DatabaseConnection &db) { insertRows(db, note); },
                                          [&mainQueue, done = std::move(done)](std::exception_ptr failure) {
                                              // The outcome is posted, so done runs from the main
                                              // queue and not from wherever the write ended.
                                              // Without a done nothing is posted.
                                              if (done)
                                                  mainQueue.post([done, failure] { done(failure); });
                                          });
}

// False means nothing was written: there is no such note, or the text is blank and the note has no
// lines.
bool NotesStore::update(const QUuid &noteUUID, const QString &text, double now)
{
    const QString trimmed = NotesText::trimmed(text);
    return m_database->queue().write([&](DatabaseConnection &db) {
        // A blank body is accepted only on a note that still has lines to show. With two lines, "
        // " is stored as an empty body; with none, the old text stays and the answer is false.
        // Counting in the same block as the update keeps the two consistent.
        if (trimmed.isEmpty()) {
            const qint64 lines = db.scalar(QStringLiteral("SELECT COUNT(*) FROM note_items WHERE note_uuid = ?"),
                                           {idText(noteUUID)})
                                     .toInteger()
                                     .value_or(0);
            if (lines < 1)
                return false;
        }
        return db.execute(QStringLiteral("UPDATE notes SET body = ?, updated_at = ? WHERE uuid = ?"),
                          {trimmed, now, idText(noteUUID)})
            > 0;
    });
}

// True for archived and trashed notes as well; only a note whose row is gone is not contained.
bool NotesStore::contains(const QUuid &noteUUID)
{
    return m_database->queue().read([&](DatabaseConnection &db) {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE uuid = ?"), {idText(noteUUID)}).toInteger().value_or(0) > 0;
    });
}

std::optional<Note> NotesStore::note(const QUuid &noteUUID)
{
    std::vector<Note> found = m_database->queue().read([&](DatabaseConnection &db) {
        return loadNotes(db, QStringLiteral("SELECT * FROM notes WHERE uuid = ?"), {idText(noteUUID)});
    });
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

// The block gets no connection. If it calls this store's methods, they enter the queue again from
// inside this write, so the queue has to allow such nested calls.
void NotesStore::inTransaction(const std::function<void()> &block)
{
    m_database->queue().write([&](DatabaseConnection &) { block(); });
}

bool NotesStore::updateBody(const QUuid &noteUUID, const QString &text)
{
    return update(noteUUID, text, m_now());
}

// Replaces all the lines of the note, so an empty list leaves it with none. The old ones are
// deleted first because lines that stay come back under the same identifiers.
void NotesStore::setItems(const QUuid &noteUUID, const std::vector<NoteItem> &items)
{
    m_database->queue().write([&](DatabaseConnection &db) {
        const QString note = idText(noteUUID);
        db.execute(QStringLiteral("DELETE FROM note_items WHERE note_uuid = ?"), {note});
        // Positions are numbered afresh from the order of the list, whatever each item carries:
        // three items get 0, 1 and 2.
        for (std::size_t i = 0; i < items.size(); ++i)
            db.execute(insertLine, {idText(items[i].id), note, items[i].text, items[i].isChecked, qint64(i)});
    });
}

namespace {

// True when the statement touched a row. SQLite counts the rows an UPDATE matches even if their
// values stay the same, so pinning a pinned note is true, and false means that no row had the
// identifier.
bool writeOne(platform::DatabaseQueue &queue, const QString &sql, const DatabaseArguments &arguments)
{
    return queue.write([&](DatabaseConnection &db) { return db.execute(sql, arguments); }) > 0;
}

} // namespace

bool NotesStore::setItemChecked(const QUuid &itemUUID, bool checked)
{
    return writeOne(m_database->queue(), QStringLiteral("UPDATE note_items SET checked = ? WHERE uuid = ?"),
                    {checked, idText(itemUUID)});
}

// Leaves updated_at alone, as setColour and setArchived do: only a change of the body counts as an
// edit.
bool NotesStore::setPinned(const QUuid &noteUUID, bool pinned)
{
    return writeOne(m_database->queue(), QStringLiteral("UPDATE notes SET pinned = ? WHERE uuid = ?"),
                    {pinned, idText(noteUUID)});
}

// No colour is stored as NULL, which note() reads back as no colour.
bool NotesStore::setColour(const QUuid &noteUUID, const std::optional<NoteColour> &colour)
{
    return writeOne(m_database->queue(), QStringLiteral("UPDATE notes SET colour = ? WHERE uuid = ?"),
                    {colour ? DatabaseValue(core::rawValue(*colour)) : DatabaseValue(), idText(noteUUID)});
}

// Archiving a note again gives it the new time, which moves it to the top of the archive;
// unarchiving clears the time.
bool NotesStore::setArchived(const QUuid &noteUUID, bool archived, double now)
{
    return writeOne(m_database->queue(), QStringLiteral("UPDATE notes SET archived_at = ? WHERE uuid = ?"),
                    {archived ? DatabaseValue(now) : DatabaseValue(), idText(noteUUID)});
}

// The row stays, with its text, until it is purged or deleted for good, which is what lets restore
// bring it back. Trashing it again restarts its retention. An unknown note is passed over
// silently.
void NotesStore::deleteNote(const QUuid &noteUUID, double now)
{
    writeOne(m_database->queue(), QStringLiteral("UPDATE notes SET deleted_at = ? WHERE uuid = ?"),
             {now, idText(noteUUID)});
}

void NotesStore::deleteNote(const QUuid &noteUUID)
{
    deleteNote(noteUUID, m_now());
}

// Clears nothing but the deletion time, so a note that was archived when trashed returns to the
// archive, not to the live list.
bool NotesStore::restore(const QUuid &noteUUID)
{
    return writeOne(m_database->queue(), QStringLiteral("UPDATE notes SET deleted_at = NULL WHERE uuid = ?"),
                    {idText(noteUUID)});
}

// Does not ask whether the note is in the trash; a live note is removed just the same.
void NotesStore::deleteForever(const QUuid &noteUUID)
{
    writeOne(m_database->queue(), QStringLiteral("DELETE FROM notes WHERE uuid = ?"), {idText(noteUUID)});
}

// Answers how many notes were deleted. With now at 1000 and a retention of 300, a note deleted at
// 699 goes and one deleted at 700 stays.
qint64 NotesStore::purgeExpiredTrash(double now, double retention)
{
    return m_database->queue().write([&](DatabaseConnection &db) {
        return db.execute(QStringLiteral("DELETE FROM notes WHERE deleted_at IS NOT NULL AND deleted_at < ?"),
                          {now - retention});
    });
}

void NotesStore::clear()
{
    writeOne(m_database->queue(), QStringLiteral("DELETE FROM notes"), {});
}

// MARK: Folders and labels

namespace {

/// The statements of one named kind (folders or labels).
struct NamedTable {
    QString list;
    // NOCASE folds ASCII letters alone: "work" finds "Work", but "é" does not find "É".
    QString find;
    QString insert;
    // Takes the new name first and the identifier second, the order in which renameNamed binds
    // them.
    QString rename;
    QString remove;
    QString exists;
};

// Filled by position, so the statements must keep the order of the fields in NamedTable, here and
// in labelTable.
const NamedTable folderTable{
    QStringLiteral("SELECT uuid, name, created_at FROM folders ORDER BY name COLLATE NOCASE"),
    QStringLiteral("SELECT uuid, name, created_at FROM folders WHERE name = ? COLLATE NOCASE"),
    QStringLiteral("INSERT INTO folders (uuid, name, created_at) VALUES (?, ?, ?)"),
    QStringLiteral("UPDATE folders SET name = ? WHERE uuid = ?"),
    QStringLiteral("DELETE FROM folders WHERE uuid = ?"),
    QStringLiteral("SELECT COUNT(*) FROM folders WHERE uuid = ?"),
};

const NamedTable labelTable{
    QStringLiteral("SELECT uuid, name, created_at FROM labels ORDER BY name COLLATE NOCASE"),
    QStringLiteral("SELECT uuid, name, created_at FROM labels WHERE name = ? COLLATE NOCASE"),
    QStringLiteral("INSERT INTO labels (uuid, name, created_at) VALUES (?, ?, ?)"),
    QStringLiteral("UPDATE labels SET name = ? WHERE uuid = ?"),
    QStringLiteral("DELETE FROM labels WHERE uuid = ?"),
    QStringLiteral("SELECT COUNT(*) FROM labels WHERE uuid = ?"),
};

// Builds the record directly instead of through Record::create, so a stored name is taken as it
// is. Record must take its identifier, name and creation time in this order.
template<typename Record>
Record namedFromRow(const DatabaseRow &row)
{
    return Record{identifierOrNew(requiredText(row, QStringLiteral("uuid"))), requiredText(row, QStringLiteral("name")),
                  requiredReal(row, QStringLiteral("created_at"))};
}

// Takes any statement that yields uuid, name and created_at, so the labels of a single note come
// through here as well.
template<typename Record>
std::vector<Record> listNamed(platform::DatabaseQueue &queue, const QString &sql, const DatabaseArguments &arguments)
{
    return queue.read([&](DatabaseConnection &db) {
        std::vector<Record> result;
        for (const DatabaseRow &row : db.query(sql, arguments))
            result.push_back(namedFromRow<Record>(row));
        return result;
    });
}

/// The stored record of that name, or `fresh` written.
template<typename Record>
Record createOrFind(platform::DatabaseQueue &queue, const NamedTable &table, const Record &fresh)
{
    // Looking up and inserting share one write block, so no other write on this queue can add the
    // name in between. When the name is found the fresh record is dropped: asking for "WORK" where
    // "Work" is stored answers "Work" with its own identifier and time.
    return queue.write([&](DatabaseConnection &db) {
        if (const std::optional<DatabaseRow> row = db.queryOne(table.find, {fresh.name}))
            return namedFromRow<Record>(*row);
        db.execute(table.insert, {idText(fresh.id), fresh.name, fresh.createdAt});
        return fresh;
    });
}

template<typename Record>
bool renameNamed(platform::DatabaseQueue &queue, const NamedTable &table, const QUuid &id, const QString &name)
{
    // Made only to have the name checked and put in its stored form; its identifier and the time 0
    // are never written. A refused name answers false here, where creating one throws.
    const std::optional<Record> record = Record::create(name, 0);
    if (!record)
        return false;
    return writeOne(queue, table.rename, {record->name, idText(id)});
}

// Takes the connection rather than the queue, so the check belongs to the same write block as the
// change that relies on it.
bool namedExists(DatabaseConnection &db, const NamedTable &table, const QUuid &id)
{
    return db.scalar(table.exists, {idText(id)}).toInteger().value_or(0) >= 1;
}

} // namespace

std::vector<NoteFolder> NotesStore::folders()
{
    return listNamed<NoteFolder>(m_database->queue(), folderTable.list, {});
}

NoteFolder NotesStore::createFolder(const QString &name, double now)
{
    // The name is checked before the queue is entered, so a refused one throws without touching
    // the database.
    const std::optional<NoteFolder> fresh = NoteFolder::create(name, now);
    if (!fresh)
        throw FolderError(FolderError::Kind::BlankName);
    return createOrFind(m_database->queue(), folderTable, *fresh);
}

bool NotesStore::renameFolder(const QUuid &folderUUID, const QString &name)
{
    return renameNamed<NoteFolder>(m_database->queue(), folderTable, folderUUID, name);
}

void NotesStore::deleteFolder(const QUuid &folderUUID)
{
    writeOne(m_database->queue(), folderTable.remove, {idText(folderUUID)});
}

bool NotesStore::setFolder(const QUuid &noteUUID, const std::optional<QUuid> &folderUUID)
{
    // A missing folder throws, while a missing note answers false. Passing no folder skips the
    // check and takes the note out of its folder.
    return m_database->queue().write([&](DatabaseConnection &db) {
        if (folderUUID && !namedExists(db, folderTable, *folderUUID))
            throw FolderError(FolderError::Kind::NoSuchFolder);
        return db.execute(QStringLiteral("UPDATE notes SET folder_uuid = ? WHERE uuid = ?"),
                          {folderUUID ? DatabaseValue(idText(*folderUUID)) : DatabaseValue(), idText(noteUUID)})
            > 0;
    });
}

std::vector<NoteLabel> NotesStore::labels()
{
    return listNamed<NoteLabel>(m_database->queue(), labelTable.list, {});
}

std::vector<NoteLabel> NotesStore::labels(const QUuid &noteUUID)
{
    return listNamed<NoteLabel>(m_database->queue(),
                                QStringLiteral("SELECT labels.uuid, labels.name, labels.created_at FROM labels\n"
                                               "JOIN note_labels ON note_labels.label_uuid = labels.uuid\n"
                                               "WHERE note_labels.note_uuid = ?\nORDER BY labels.name COLLATE NOCASE"),
                                {idText(noteUUID)});
}

NoteLabel NotesStore::createLabel(const QString &name, double now)
{
    const std::optional<NoteLabel> fresh = NoteLabel::create(name, now);
    if (!fresh)
        throw LabelError(LabelError::Kind::BlankName);
    return createOrFind(m_database->queue(), labelTable, *fresh);
}

bool NotesStore::renameLabel(const QUuid &labelUUID, const QString &name)
{
    return renameNamed<NoteLabel>(m_database->queue(), labelTable, labelUUID, name);
}

void NotesStore::deleteLabel(const QUuid &labelUUID)
{
    writeOne(m_database->queue(), labelTable.remove, {idText(labelUUID)});
}

void NotesStore::addLabel(const QUuid &labelUUID, const QUuid &noteUUID)
{
    // The label is checked in the same block as the insert, so it cannot be deleted between the
    // two by another write on this queue. OR IGNORE turns a pair that conflicts with a stored one
    // into no change instead of an error.
    m_database->queue().write([&](DatabaseConnection &db) {
        if (!namedExists(db, labelTable, labelUUID))
            throw LabelError(LabelError::Kind::NoSuchLabel);
        db.execute(QStringLiteral("INSERT OR IGNORE INTO note_labels (note_uuid, label_uuid) VALUES (?, ?)"),
                   {idText(noteUUID), idText(labelUUID)});
    });
}

// Taking off a label the note does not have deletes no row and is not reported.
void NotesStore::removeLabel(const QUuid &labelUUID, const QUuid &noteUUID)
{
    writeOne(m_database->queue(), QStringLiteral("DELETE FROM note_labels WHERE note_uuid = ? AND label_uuid = ?"),
             {idText(noteUUID), idText(labelUUID)});
}

std::vector<Note> NotesStore::queryAllWithLabel(const std::optional<QUuid> &label)
{
    // No label means no filtering, so this answers the whole live list and not the notes without
    // labels.
    if (!label)
        return queryAll();
    return m_database->queue().read([&label](DatabaseConnection &db) {
        // Selects notes.* because NoteColumns looks columns up by name and needs none of the
        // joined table's. The order is that of liveOrder, written out with the table's name since
        // two tables are joined.
        return loadNotes(db,
                         QStringLiteral("SELECT notes.* FROM notes\nJOIN note_labels ON note_labels.note_uuid = notes.uuid\n"
                                        "WHERE notes.archived_at IS NULL AND notes.deleted_at IS NULL AND "
                                        "note_labels.label_uuid = ?\n"
                                        "ORDER BY notes.pinned DESC, notes.created_at DESC, notes.id DESC"),
                         {idText(*label)});
    });
}

} // namespace ferrick::notes
