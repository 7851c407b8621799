/*
 * Exercises the notes store against an in-memory database: inserting, editing, archiving,
 * trashing, searching, filing in folders and labelling. The fixture opens one store per test and
 * passes creation, update and deletion times in as plain numbers, so ordering and expiry can be
 * worked out by hand. Helpers write notes and then read them back through the public queries, so
 * an expectation covers the stored rows and not the objects in memory. Table-driven suites run one
 * body over many search texts or list views. A few tests write SQL or change a connection setting
 * directly through the database queue, to reach states that the store's own calls do not produce
 * here.
 */
#include "FerrickNotes/NotesStore.h"

#include "FerrickNotes/NotesDatabase.h"
#include "FerrickNotes/NotesText.h"
#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseQueue.h"

#include <gtest/gtest.h>

#include <functional>

namespace ferrick::notes {
namespace {

using platform::DatabaseConnection;

// The member order matters: members are initialised in declaration order, so the clock has its
// value and the database exists before the store's constructor receives them. The store's callback
// captures this, which ties it to the fixture's own address.
class NotesStoreTest : public testing::Test
{
protected:
    // Opens the store as of time 1000. The callback reads the clock member when it is called, not
    // when it is made, so a test that changed the member would be seen by the store.
    NotesStoreTest()
        : database(NotesDatabase::inMemoryForTesting())
        , store(database, 1000, [this] { return clock; })
    {
    }

    // Inserts a note and returns the object that was written, not a copy read back, so later
    // changes in the database do not show in it; use stored() for those. The result of create is
    // dereferenced unchecked, so pass only text and lines that it accepts. Lines get positions 0,
    // 1, 2 and so on, because the size is taken before the push.
    Note add(const QString &text, double createdAt, std::vector<QString> lines = {})
    {
        Note note = *Note::create(text, createdAt);
        for (const QString &line : lines)
            note.items.push_back(*NoteItem::create(line, qint64(note.items.size())));
        store.insert(note);
        return note;
    }
    // Reduces notes to their bodies in the same order, so one comparison checks both which notes
    // came back and how they were sorted.
    static std::vector<QString> texts(const std::vector<Note> &notes)
    {
        std::vector<QString> result;
        for (const Note &note : notes)
            result.push_back(note.text);
        return result;
    }
    // Reads the current state of a note wherever it is: live, archived or in the trash. The trash
    // query uses a retention ten times larger than its time, which puts the cutoff at 1e12 - 1e13,
    // far below zero, so the small deletion times used in these tests do not count as expired.
    Note stored(const QUuid &id)
    {
        for (const std::vector<Note> &list : {store.queryAll(), store.queryArchived(), store.queryTrash(1e12, 1e13)})
            for (const Note &note : list)
                if (note.id == id)
                    return note;
        // This failure does not stop the test; the caller goes on with a default note, so further
        // mismatches may follow from the same cause.
        ADD_FAILURE() << "no such note";
        return {};
    }

    double clock = 5000;
    std::shared_ptr<NotesDatabase> database;
    NotesStore store;
};

TEST_F(NotesStoreTest, InsertKeepsPositionsAndListsPinnedFirstThenNewestThenLaterRow)
{
    Note note = *Note::create(QStringLiteral("list"), 10);
    // The positions 5, 2, 9 are deliberately out of order and have gaps. Insert must keep the
    // numbers and reading must sort by them, giving 2, 5, 9, unlike setItems, which renumbers.
    note.items = {NoteItem{QUuid::createUuid(), QStringLiteral("five"), false, 5},
                  NoteItem{QUuid::createUuid(), QStringLiteral("two"), true, 2},
                  NoteItem{QUuid::createUuid(), QStringLiteral("nine"), false, 9}};
    store.insert(note);
    const Note same1 = add(QStringLiteral("same time, first"), 20);
    const Note same2 = add(QStringLiteral("same time, second"), 20);
    // The smallest creation time of the four, so only the pin can bring this note to the top.
    const Note old = add(QStringLiteral("old but pinned"), 1);
    EXPECT_TRUE(store.setPinned(old.id, true));

    EXPECT_EQ(texts(store.queryAll()), (std::vector<QString>{QStringLiteral("old but pinned"), QStringLiteral("same time, second"),
                                                             QStringLiteral("same time, first"), QStringLiteral("list")}));
    const Note loaded = stored(note.id);
    ASSERT_EQ(loaded.items.size(), 3u);
    EXPECT_EQ(loaded.items[0].text, QStringLiteral("two"));
    EXPECT_EQ(loaded.items[0].position, 2);
    EXPECT_TRUE(loaded.items[0].isChecked);
    EXPECT_EQ(loaded.items[2].position, 9);
    // The limit applies after sorting with pins first, so a single note means the pinned one and
    // not the most recently created.
    EXPECT_EQ(texts(store.queryLast(1)), std::vector<QString>{QStringLiteral("old but pinned")});
    EXPECT_TRUE(store.queryLast(0).empty());
    // Zero means no notes, while a negative count lifts the limit and returns all four.
    EXPECT_EQ(store.queryLast(-1).size(), 4u);
}

TEST_F(NotesStoreTest, AFailedInsertLeavesNoHalfWrittenNote)
{
    const Note first = add(QStringLiteral("first"), 1, {QStringLiteral("line")});
    Note clash = *Note::create(QStringLiteral("clash"), 2);
    // Reuses a line that already belongs to the first note, identifier included, so the new note
    // itself is fine and only its line collides.
    clash.items = {first.items.front()};
    EXPECT_THROW(store.insert(clash), platform::DatabaseError);
    Note foreignFolder = *Note::create(QStringLiteral("no folder"), 3);
    foreignFolder.folderID = QUuid::createUuid();
    EXPECT_THROW(store.insert(foreignFolder), platform::DatabaseError);
    // Both failed inserts must be undone as a whole. A note row kept after its line was refused
    // would make this count 2.
    EXPECT_EQ(store.count(), 1);
}

TEST_F(NotesStoreTest, UpdateTrimsAndRefusesABlankBodyOnlyForANoteWithoutLines)
{
    const Note plain = add(QStringLiteral("plain"), 1);
    const Note list = add(QStringLiteral("list"), 2, {QStringLiteral("line")});
    // The surrounding blanks and the newline are removed before storing, and the given time
    // becomes the update time.
    EXPECT_TRUE(store.update(plain.id, QStringLiteral("  word \n"), 77));
    EXPECT_EQ(stored(plain.id).text, QStringLiteral("word"));
    EXPECT_EQ(stored(plain.id).updatedAt, 77);
    // A refused update returns false and changes nothing: the time stays 77 and does not become
    // 88.
    EXPECT_FALSE(store.update(plain.id, QStringLiteral("   "), 88));
    EXPECT_EQ(stored(plain.id).updatedAt, 77);
    // The same blank text is accepted here because the note still has a line to show.
    EXPECT_TRUE(store.update(list.id, QStringLiteral("  "), 99));
    EXPECT_EQ(stored(list.id).text, QString());
    EXPECT_FALSE(store.update(QUuid::createUuid(), QStringLiteral("x"), 1));
    // Nothing else touches the update time.
    store.setPinned(list.id, true);
    store.setColour(list.id, NoteColour::Blue);
    // Leaves the note with neither body nor lines. The store keeps it, since the blank check
    // belongs to update and not to setItems.
    store.setItems(list.id, {});
    EXPECT_EQ(stored(list.id).updatedAt, 99);
}

// The order of the vector wins over the positions inside the items. Given a at 5, b at 2 and c at
// 9, the stored positions become 0, 1, 2 and a stays first, although sorting by the old numbers
// would put b first.
TEST_F(NotesStoreTest, SetItemsRenumbersInListOrderAndAnEmptyListRemovesEveryLine)
{
    const Note note = add(QStringLiteral("note"), 1);
    store.setItems(note.id, {NoteItem{QUuid::createUuid(), QStringLiteral("a"), false, 5},
                             NoteItem{QUuid::createUuid(), QStringLiteral("b"), false, 2},
                             NoteItem{QUuid::createUuid(), QStringLiteral("c"), false, 9}});
    std::vector<qint64> positions;
    for (const NoteItem &item : stored(note.id).items)
        positions.push_back(item.position);
    EXPECT_EQ(positions, (std::vector<qint64>{0, 1, 2}));
    EXPECT_EQ(stored(note.id).items.front().text, QStringLiteral("a"));
    store.setItems(note.id, {});
    EXPECT_TRUE(stored(note.id).items.empty());
    // Lines for an unknown note raise a database error, where update merely returns false for an
    // unknown identifier.
    EXPECT_THROW(store.setItems(QUuid::createUuid(), {*NoteItem::create(QStringLiteral("x"), 0)}), platform::DatabaseError);
}

TEST_F(NotesStoreTest, ArchiveTrashRestoreAndTheSevenDays)
{
    const Note kept = add(QStringLiteral("kept"), 1);
    const Note archived = add(QStringLiteral("archived"), 2);
    const Note trashed = add(QStringLiteral("trashed"), 3);
    EXPECT_TRUE(store.setArchived(archived.id, true, 50));
    store.deleteNote(trashed.id, 100);
    EXPECT_EQ(texts(store.queryAll()), std::vector<QString>{QStringLiteral("kept")});
    EXPECT_EQ(texts(store.queryArchived()), std::vector<QString>{QStringLiteral("archived")});
    // Exactly seven days old is still in the trash; a moment older is not.
    EXPECT_EQ(texts(store.queryTrash(100 + NotesStore::trashRetention, NotesStore::trashRetention)),
              std::vector<QString>{QStringLiteral("trashed")});
    // Half a second past the limit hides the note from the query, yet its row is still there; only
    // purging removes it.
    EXPECT_TRUE(store.queryTrash(100.5 + NotesStore::trashRetention, NotesStore::trashRetention).empty());
    // Purging shares the boundary with the query: at exactly the retention age nothing is removed,
    // so a note that is still listed can still be restored.
    EXPECT_EQ(store.purgeExpiredTrash(100 + NotesStore::trashRetention, NotesStore::trashRetention), 0);
    EXPECT_TRUE(store.restore(trashed.id));
    // This note was neither archived nor trashed, and restoring it still reports true: the result
    // does not say whether anything changed.
    EXPECT_TRUE(store.restore(kept.id));
    EXPECT_EQ(store.queryAll().size(), 2u);
    store.deleteNote(kept.id, 10);
    // Deleted at 10 and purged at 10.5 plus the retention, so it is half a second too old. The
    // return value is the number of notes removed.
    EXPECT_EQ(store.purgeExpiredTrash(10.5 + NotesStore::trashRetention, NotesStore::trashRetention), 1);
    // The count includes archived notes: the restored one and the archived one remain.
    EXPECT_EQ(store.count(), 2);
    EXPECT_FALSE(store.setPinned(kept.id, true));
}

// Builds its own stores instead of using the fixture, because it has to open a second store on a
// database that already holds trash. The shared pointer keeps the in-memory data alive between the
// two.
TEST(NotesStoreSweep, OpeningDeletesWhatWasTrashedMoreThanSevenDaysAgo)
{
    std::shared_ptr<NotesDatabase> database = NotesDatabase::inMemoryForTesting();
    const double now = 10'000'000;
    {
        NotesStore store(database, 0, [] { return 0.0; });
        const Note eight = *Note::create(QStringLiteral("eight days"), 1);
        const Note six = *Note::create(QStringLiteral("six days"), 2);
        store.insert(eight);
        store.insert(six);
        // With now at 10,000,000 the seven-day cutoff is 9,395,200. Eight days back is 9,308,800
        // and falls before it; six days back is 9,481,600 and stays.
        store.deleteNote(eight.id, now - 8 * 86400);
        store.deleteNote(six.id, now - 6 * 86400);
    }
    NotesStore store(database, now, [now] { return now; });
    // The count is what proves the deletion. The trash query filters by age itself and would hide
    // the expired note even if its row were still stored.
    EXPECT_EQ(store.count(), 1);
    ASSERT_EQ(store.queryTrash(now, NotesStore::trashRetention).size(), 1u);
    EXPECT_EQ(store.queryTrash(now, NotesStore::trashRetention).front().text, QStringLiteral("six days"));
}

// One row of the query table. The name becomes part of the test's name, so it must be unique and
// hold only ASCII letters, digits and underscores. An empty optional stands for text without a
// single word to search for.
struct FtsCase {
    const char *name;
    QString text;
    std::optional<QString> query;
};

class NotesStoreFtsQuery : public testing::TestWithParam<FtsCase>
{
};

// Quoting makes the full-text engine take a typed word as text even when it looks like an
// operator, and the star after the quotes turns it into a prefix. The underscore separates words
// too, so "Müller_7" gives two terms, with the accent left as typed.
TEST_P(NotesStoreFtsQuery, QuotesEachWordAsAPrefixTerm)
{
    EXPECT_EQ(NotesStore::ftsQuery(GetParam().text), GetParam().query);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotesStoreFtsQuery,
    testing::Values(FtsCase{"WordsAndDigits", QStringLiteral("Hello, Müller_7"),
                            QStringLiteral("\"Hello\"* AND \"Müller\"* AND \"7\"*")},
                    FtsCase{"Cyrillic", QStringLiteral("ив"), QStringLiteral("\"ив\"*")},
                    FtsCase{"TimeSplitsAtTheColon", QStringLiteral("10:30"), QStringLiteral("\"10\"* AND \"30\"*")},
                    FtsCase{"PunctuationOnly", QStringLiteral(", ."), std::nullopt},
                    FtsCase{"QuoteOnly", QStringLiteral("\"\""), std::nullopt}),
    [](const testing::TestParamInfo<FtsCase> &info) { return std::string(info.param.name); });

TEST_F(NotesStoreTest, SearchFindsWordStartsInBodiesAndLinesOfLiveNotesOnly)
{
    add(QStringLiteral("Meeting with Müller"), 1);
    add(QStringLiteral("Позвонить Ивану"), 2);
    add(QStringLiteral("groceries"), 3, {QStringLiteral("oat milk")});
    // This note and the trashed one both hold the word milk, so a search that forgot either state
    // would return more than the groceries.
    const Note archived = add(QStringLiteral("milk archived"), 4);
    store.setArchived(archived.id, true, 5);
    const Note trashed = add(QStringLiteral("milk trashed"), 5);
    store.deleteNote(trashed.id, 6);

    EXPECT_EQ(texts(store.search(QStringLiteral("muller"))), std::vector<QString>{QStringLiteral("Meeting with Müller")});
    EXPECT_EQ(texts(store.search(QStringLiteral("ив"))), std::vector<QString>{QStringLiteral("Позвонить Ивану")});
    EXPECT_EQ(texts(store.search(QStringLiteral("mil"))), std::vector<QString>{QStringLiteral("groceries")});
    // Punctuation without words finds nothing, whereas blank text counts as no search and lists
    // every live note. The two must not be merged into one empty-query case.
    EXPECT_TRUE(store.search(QStringLiteral(", .")).empty());
    EXPECT_EQ(store.search(QStringLiteral("  \n")).size(), 3u);
    EXPECT_TRUE(store.search(QStringLiteral("ilk")).empty());
}

// One search and the bodies it must find, in the order they are expected, so each row also checks
// sorting.
struct SearchCase {
    const char *name;
    QString text;
    std::vector<QString> found;
};

// Takes the parameter through the interface class because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class NotesStoreSearch : public NotesStoreTest, public testing::WithParamInterface<SearchCase>
{
};

// Sets up the same notes for each row of the table. The archived "mill road" and the trashed milk
// note are decoys for the short prefixes, and "Monday plan" is the oldest but pinned, so it must
// lead wherever it matches.
TEST_P(NotesStoreSearch, FindsLiveNotesWhoseBodyOrLinesHoldEveryWordStart)
{
    add(QStringLiteral("Meeting with Müller"), 1);
    add(QStringLiteral("Позвонить Ивану"), 2);
    add(QStringLiteral("groceries"), 3, {QStringLiteral("oat milk"), QStringLiteral("bread")});
    add(QStringLiteral("naïve café"), 4);
    store.setArchived(add(QStringLiteral("mill road"), 5).id, true, 6);
    store.deleteNote(add(QStringLiteral("milk trashed"), 6).id, 7);
    store.setPinned(add(QStringLiteral("Monday plan"), 0).id, true);

    EXPECT_EQ(texts(store.search(GetParam().text)), GetParam().found);
}

// For "m" the pinned plan comes first, then the groceries created at 3 through their milk line,
// then the meeting created at 1. Several words must all occur in one note, but may be split
// between its body and its lines: "groc bread" matches, while "meeting bread" is spread over two
// notes and does not.
INSTANTIATE_TEST_SUITE_P(
    Table, NotesStoreSearch,
    testing::Values(
        SearchCase{"FirstLetterPinnedThenNewest", QStringLiteral("m"),
                   {QStringLiteral("Monday plan"), QStringLiteral("groceries"), QStringLiteral("Meeting with Müller")}},
        SearchCase{"TwoLetters", QStringLiteral("mi"), {QStringLiteral("groceries")}},
        SearchCase{"ThreeLetters", QStringLiteral("mil"), {QStringLiteral("groceries")}},
        SearchCase{"WholeWord", QStringLiteral("milk"), {QStringLiteral("groceries")}},
        SearchCase{"CyrillicPrefix", QStringLiteral("ив"), {QStringLiteral("Позвонить Ивану")}},
        SearchCase{"CyrillicCase", QStringLiteral("ИВАН"), {QStringLiteral("Позвонить Ивану")}},
        SearchCase{"AccentLeftOut", QStringLiteral("muller"), {QStringLiteral("Meeting with Müller")}},
        SearchCase{"AccentTypedOnAPrefix", QStringLiteral("mü"), {QStringLiteral("Meeting with Müller")}},
        SearchCase{"AccentOnlyInTheNote", QStringLiteral("naive cafe"), {QStringLiteral("naïve café")}},
        SearchCase{"WordsOfBodyAndLine", QStringLiteral("groc bread"), {QStringLiteral("groceries")}},
        SearchCase{"WordsOfTwoNotes", QStringLiteral("meeting bread"), {}},
        SearchCase{"InsideAWord", QStringLiteral("ilk"), {}},
        SearchCase{"PunctuationOnly", QStringLiteral(", ."), {}},
        SearchCase{"Cleared", QStringLiteral(" \n"),
                   {QStringLiteral("Monday plan"), QStringLiteral("naïve café"), QStringLiteral("groceries"),
                    QStringLiteral("Позвонить Ивану"), QStringLiteral("Meeting with Müller")}}),
    [](const testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

// Many notes found among few stored have their lines read in one pass; they
// must come out as looking each note's lines up does: by position, equal
// positions in the order written, and a position that is not a whole number
// where SQLite places it.
TEST_F(NotesStoreTest, LinesOfManyNotesFoundComeInPositionOrderAsForFewNotes)
{
    std::vector<Note> written;
    for (int i = 0; i < 80; ++i) {
        Note note = *Note::create(QStringLiteral("note %1").arg(i), i);
        for (const qint64 position : {qint64(5), qint64(2), qint64(9), qint64(2), qint64(i)})
            note.items.push_back(*NoteItem::create(QStringLiteral("line %1").arg(note.items.size()), position));
        store.insert(note);
        // Creation times rise with i, so putting each note at the front keeps this list newest
        // first, the order in which the search returns them.
        written.insert(written.begin(), note);
    }
    const std::vector<Note> found = store.search(QStringLiteral("note"));
    // Stops the test on a size mismatch, because the loop indexes both vectors with the same
    // number.
    ASSERT_EQ(found.size(), written.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i].items, NoteItem::byPosition(written[i].items)) << found[i].text.toStdString();

    const Note odd = add(QStringLiteral("odd positions"), 100,
                         {QStringLiteral("three"), QStringLiteral("one"), QStringLiteral("two")});
    // Item positions are whole numbers in the code, so a fraction has to be written with SQL.
    // Moving "three" from 0 to 1.5 places it between "one" at 1 and "two" at 2.
    database->queue().write([&odd](DatabaseConnection &db) {
        db.execute(QStringLiteral("UPDATE note_items SET position = ? WHERE uuid = ?"),
                   {1.5, NotesText::identifierText(odd.items[0].id)});
    });
    const std::vector<QString> expected{QStringLiteral("one"), QStringLiteral("three"), QStringLiteral("two")};
    // The first search finds one note among 81 and the second lists them all, so both ways of
    // reading lines meet the fraction. The odd note has the latest creation time and is therefore
    // at the front of both.
    for (const std::vector<Note> &list : {store.search(QStringLiteral("odd")), store.search(QString())}) {
        std::vector<QString> lines;
        for (const NoteItem &item : list.front().items)
            lines.push_back(item.text);
        EXPECT_EQ(lines, expected);
    }
    EXPECT_EQ(store.search(QStringLiteral("note")).front().items, NoteItem::byPosition(written.front().items));
}

// A list read in two steps (which notes, then the notes of a slice) must give
// what the whole read gives: the same notes, lines and order, for every view,
// whichever way a search is read (few matches or many).
struct TwoStepCase {
    const char *name;
    // The folder is passed to every case so that all share one signature; only the folder view
    // uses it.
    std::function<std::vector<Note>(NotesStore &, const QUuid &folder)> whole;
    std::function<std::vector<NotesStore::ListedNote>(NotesStore &, const QUuid &folder)> listed;
};

class NotesStoreTwoStep : public NotesStoreTest, public testing::WithParamInterface<TwoStepCase>
{
protected:
    /// 90 notes: every third in a folder, every seventh pinned, pairs created
    /// at the same time, every fifth with lines (a word only in its lines),
    /// some archived, some trashed, one archived then trashed.
    QUuid fill()
    {
        // The folder must exist before any note refers to it, since inserting a note with an
        // unknown folder throws.
        const QUuid folder = store.createFolder(QStringLiteral("Work"), 1).id;
        for (int i = 0; i < 90; ++i) {
            // Integer division gives notes 0 and 1 time 0, notes 2 and 3 time 1, and so on, so the
            // order within a pair depends on the later row coming first.
            Note note = *Note::create(QStringLiteral("note %1 %2").arg(i).arg(i % 2 ? QStringLiteral("odd") : QString()),
                                      double(i / 2));
            if (i % 3 == 0)
                note.folderID = folder;
            if (i % 5 == 0)
                for (const QString &line : {QStringLiteral("tea"), QStringLiteral("lines only")})
                    note.items.push_back(*NoteItem::create(line, qint64(note.items.size())));
            store.insert(note);
            if (i % 7 == 0)
                store.setPinned(note.id, true);
            if (i % 11 == 0)
                store.setArchived(note.id, true, 100 + i);
            // Deletion times fall as i grows: 200, 187, 174, 161, 148, 135, 122. The trash views
            // ask at time 300 with a retention of 150, so the cutoff of 150 keeps the first four
            // and drops the other three. Note 0 meets every condition at once and ends up in the
            // trash.
            if (i % 13 == 0)
                store.deleteNote(note.id, 200 - i);
        }
        return folder;
    }
};

// Lists the rows, reads them slice by slice and joins the slices. The comparison with the whole
// read covers complete notes, lines included, so a difference in order at a slice edge shows up as
// well.
TEST_P(NotesStoreTwoStep, ReadsWhatTheWholeReadReads)
{
    const QUuid folder = fill();
    const std::vector<Note> whole = GetParam().whole(store, folder);
    const std::vector<NotesStore::ListedNote> listed = GetParam().listed(store, folder);
    // Must hold before the loop, which reads both vectors at the same index.
    ASSERT_EQ(listed.size(), whole.size());
    std::vector<qint64> rows;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].folderID, whole[i].folderID) << i;
        rows.push_back(listed[i].row);
    }
    // Read in slices of 32, as the tab reads them while the list scrolls.
    std::vector<Note> sliced;
    // The end is capped at the row count because the last slice is usually shorter. The 75 live
    // notes, for example, are read as 32, 32 and 11.
    for (std::size_t first = 0; first < rows.size(); first += 32) {
        const std::vector<Note> slice =
            store.notesAt(std::vector<qint64>(rows.begin() + first, rows.begin() + std::min(rows.size(), first + 32)));
        sliced.insert(sliced.end(), slice.begin(), slice.end());
    }
    EXPECT_EQ(sliced, whole);
}

// Both functions of a case must get the same arguments, or the comparison means nothing. Of the 75
// live notes "no" matches all, "odd" 38 and "tea lines" 15, which spreads the searches over many
// and few matches.
INSTANTIATE_TEST_SUITE_P(
    Table, NotesStoreTwoStep,
    testing::Values(
        TwoStepCase{"EveryLiveNote", [](NotesStore &s, const QUuid &) { return s.queryAll(); },
                    [](NotesStore &s, const QUuid &) { return s.listAll(); }},
        TwoStepCase{"OneFolder", [](NotesStore &s, const QUuid &f) { return s.queryAll(f); },
                    [](NotesStore &s, const QUuid &f) { return s.listAll(f); }},
        TwoStepCase{"Archive", [](NotesStore &s, const QUuid &) { return s.queryArchived(); },
                    [](NotesStore &s, const QUuid &) { return s.listArchived(); }},
        TwoStepCase{"Trash", [](NotesStore &s, const QUuid &) { return s.queryTrash(300, 150); },
                    [](NotesStore &s, const QUuid &) { return s.listTrash(300, 150); }},
        TwoStepCase{"SearchMatchingMost", [](NotesStore &s, const QUuid &) { return s.search(QStringLiteral("no")); },
                    [](NotesStore &s, const QUuid &) { return s.listSearch(QStringLiteral("no")); }},
        TwoStepCase{"SearchMatchingFew", [](NotesStore &s, const QUuid &) { return s.search(QStringLiteral("tea lines")); },
                    [](NotesStore &s, const QUuid &) { return s.listSearch(QStringLiteral("tea lines")); }},
        TwoStepCase{"SearchMatchingHalf", [](NotesStore &s, const QUuid &) { return s.search(QStringLiteral("odd")); },
                    [](NotesStore &s, const QUuid &) { return s.listSearch(QStringLiteral("odd")); }},
        TwoStepCase{"SearchCleared", [](NotesStore &s, const QUuid &) { return s.search(QStringLiteral(" \n")); },
                    [](NotesStore &s, const QUuid &) { return s.listSearch(QStringLiteral(" \n")); }},
        TwoStepCase{"SearchOfPunctuation", [](NotesStore &s, const QUuid &) { return s.search(QStringLiteral(", .")); },
                    [](NotesStore &s, const QUuid &) { return s.listSearch(QStringLiteral(", .")); }},
        TwoStepCase{"SearchWithoutMatch", [](NotesStore &s, const QUuid &) { return s.search(QStringLiteral("zebra")); },
                    [](NotesStore &s, const QUuid &) { return s.listSearch(QStringLiteral("zebra")); }}),
    [](const testing::TestParamInfo<TwoStepCase> &info) { return std::string(info.param.name); });

TEST_F(NotesStoreTest, NotesAtReadsTheRowsAsTheyAreNowInTheOrderGiven)
{
    const Note first = add(QStringLiteral("first"), 1, {QStringLiteral("a")});
    const Note second = add(QStringLiteral("second"), 2);
    const Note third = add(QStringLiteral("third"), 3);
    const std::vector<NotesStore::ListedNote> listed = store.listAll();
    ASSERT_EQ(listed.size(), 3u);
    // Between the listing and the reading: one note edited, one gone for good.
    ASSERT_TRUE(store.update(first.id, QStringLiteral("first, edited"), 9));
    store.deleteForever(third.id);
    // The listing is newest first, so index 2 is the first note and index 0 the deleted third. The
    // rows are requested in reverse, and the result must follow the request instead of sorting
    // again. The deleted row and the unknown 999 are skipped without an error, so the result can
    // be shorter than the request.
    const std::vector<Note> read = store.notesAt({listed[2].row, listed[1].row, listed[0].row, 999});
    EXPECT_EQ(texts(read), (std::vector<QString>{QStringLiteral("first, edited"), QStringLiteral("second")}));
    ASSERT_EQ(read.front().items.size(), 1u);
    EXPECT_EQ(read.front().updatedAt, 9);
    EXPECT_TRUE(store.notesAt({}).empty());
    (void)second;
}

TEST_F(NotesStoreTest, ManyNotesGetTheirOwnLinesWhateverTheParameterLimit)
{
    for (int i = 0; i < 7; ++i)
        add(QStringLiteral("note %1").arg(i), i, {QStringLiteral("line %1").arg(i)});
    // Allows fewer bound values than there are notes, so the lines of all seven cannot be looked
    // up with one parameter per note in a single statement.
    database->queue().write([](DatabaseConnection &db) { db.setParameterLimit(3); });
    const std::vector<Note> notes = store.queryAll();
    ASSERT_EQ(notes.size(), 7u);
    for (const Note &note : notes) {
        ASSERT_EQ(note.items.size(), 1u);
        EXPECT_EQ(note.items.front().text, QStringLiteral("line ") + note.text.mid(5));
    }
}

TEST_F(NotesStoreTest, RowsAForeignWriterLeftOddAreReadLeniently)
{
    // Written with SQL because the store's own insert takes typed identifiers and colours. The
    // unreadable identifier is replaced by a non-null one and the colour reads as none, so the
    // note stays visible.
    database->queue().write([](DatabaseConnection &db) {
        db.execute(QStringLiteral("INSERT INTO notes (uuid, body, created_at, colour) VALUES ('not-a-uuid', 'odd', 1, 'Red')"));
    });
    const std::vector<Note> notes = store.queryAll();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_FALSE(notes.front().id.isNull());
    EXPECT_FALSE(notes.front().colour.has_value());
    // Leniency ends at the creation time: text there makes the whole query throw, even though the
    // earlier odd row is still readable.
    database->queue().write([](DatabaseConnection &db) {
        db.execute(QStringLiteral("INSERT INTO notes (uuid, body, created_at) VALUES ('B', 'text', 'yesterday')"));
    });
    EXPECT_THROW(store.queryAll(), platform::DatabaseError);
}

TEST_F(NotesStoreTest, FoldersAreFoundByNameIgnoringAsciiCaseAndLeaveTheirNotesWhenDeleted)
{
    const NoteFolder work = store.createFolder(QStringLiteral(" Work "), 1);
    EXPECT_EQ(work.name, QStringLiteral("Work"));
    // Creating a folder under an existing name returns the existing one unchanged, with its
    // original spelling, instead of failing or adding another.
    EXPECT_EQ(store.createFolder(QStringLiteral("WORK"), 2), work);
    const NoteFolder lower = store.createFolder(QStringLiteral("ärger"), 3);
    const NoteFolder upper = store.createFolder(QStringLiteral("Ärger"), 4);
    // Case is ignored for ASCII letters only, so these two names count as different folders.
    EXPECT_NE(lower.id, upper.id);
    EXPECT_EQ(store.folders().size(), 3u);
    // Caught by hand because EXPECT_THROW checks only the type, and the kind of error matters here
    // as well.
    try {
        store.createFolder(QStringLiteral(" \n"), 5);
        ADD_FAILURE();
    } catch (const NotesStore::FolderError &error) {
        EXPECT_EQ(error.kind, NotesStore::FolderError::Kind::BlankName);
    }

    EXPECT_FALSE(store.renameFolder(work.id, QStringLiteral("  ")));
    // Changing only the case of a folder's own name is allowed; the name does not clash with
    // itself. The next rename does clash, with this folder, and surfaces as a database error
    // instead of a FolderError.
    EXPECT_TRUE(store.renameFolder(work.id, QStringLiteral("work")));
    EXPECT_THROW(store.renameFolder(lower.id, QStringLiteral("WORK")), platform::DatabaseError);
    EXPECT_FALSE(store.renameFolder(QUuid::createUuid(), QStringLiteral("x")));

    const Note note = add(QStringLiteral("filed"), 1);
    EXPECT_THROW(store.setFolder(note.id, QUuid::createUuid()), NotesStore::FolderError);
    EXPECT_TRUE(store.setFolder(note.id, work.id));
    EXPECT_EQ(texts(store.queryAll(work.id)), std::vector<QString>{QStringLiteral("filed")});
    // Trashing the note first shows that deleting a folder also clears the reference in notes
    // outside the live list, and that the note itself survives.
    store.deleteNote(note.id, 2);
    store.deleteFolder(work.id);
    EXPECT_TRUE(store.queryAll(work.id).empty());
    EXPECT_FALSE(stored(note.id).folderID.has_value());
    EXPECT_TRUE(store.setFolder(note.id, std::nullopt));
}

TEST_F(NotesStoreTest, LabelsLinkOnceAndGoWithEitherSide)
{
    const Note note = add(QStringLiteral("labelled"), 1);
    const Note archived = add(QStringLiteral("archived"), 2);
    const NoteLabel label = store.createLabel(QStringLiteral("home"), 1);
    store.addLabel(label.id, note.id);
    // Adding the same link again is accepted silently and must not create a second one; the
    // comparison with a single label below would fail otherwise.
    store.addLabel(label.id, note.id);
    store.addLabel(label.id, archived.id);
    store.setArchived(archived.id, true, 3);
    EXPECT_EQ(store.labels(note.id), std::vector<NoteLabel>{label});
    // The archived note is still linked but is left out, because this view shows live notes only.
    EXPECT_EQ(texts(store.queryAllWithLabel(label.id)), std::vector<QString>{QStringLiteral("labelled")});
    // With both sides unknown the missing label decides the error type. A known label with an
    // unknown note fails in the database instead, so callers have two error types to handle.
    EXPECT_THROW(store.addLabel(QUuid::createUuid(), QUuid::createUuid()), NotesStore::LabelError);
    EXPECT_THROW(store.addLabel(label.id, QUuid::createUuid()), platform::DatabaseError);
    // Removing a link that does not exist is not an error.
    store.removeLabel(label.id, QUuid::createUuid());
    store.deleteForever(note.id);
    EXPECT_TRUE(store.labels(note.id).empty());
    store.deleteLabel(label.id);
    EXPECT_TRUE(store.labels().empty());
    // Deleting the label removed its link to the archived note but not the note.
    EXPECT_EQ(store.count(), 1);
    store.createFolder(QStringLiteral("stays"), 1);
    // Clearing removes the notes, archived ones included, and leaves the folders in place.
    store.clear();
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(store.folders().size(), 1u);
}

} // namespace
} // namespace ferrick::notes
