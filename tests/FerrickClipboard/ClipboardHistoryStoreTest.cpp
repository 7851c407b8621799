/*
 * Runs the history store against a real database, mostly in memory, and checks what survives
 * rather than how the SQL is written. An insert or an unpin can delete other rows, because the
 * store trims unpinned items by count and stored size, so tests that need their rows to stay keep
 * below those limits. Rows that insert would not write are planted with raw SQL through the
 * database queue. Only the test of clearing uses a file, since it measures the file's size.
 */
#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/ClipboardStoreError.h"
#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseQueue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ferrick::clipboard;
using ferrick::platform::DatabaseConnection;
using ferrick::platform::DatabaseError;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The helpers are public because the fill functions in the trim table reach them through a
// reference to this base class, which protected access would not allow from a derived test.
class ClipboardHistoryStoreTest : public ::testing::Test
{
public:
    // The returned item is the local copy made before the insert, so it says nothing of whether
    // the row was later trimmed. Items without a payload stand for content that fits in the
    // preview.
    ClipboardItem add(const QString &preview, double createdAt, qint64 byteSize = 10, std::optional<QByteArray> payload = {},
                      bool pinned = false, std::optional<QString> appName = {})
    {
        ClipboardItem item{QUuid::createUuid(), ClipboardItemKind::Text, preview, byteSize, {}, appName, pinned, false, createdAt, {}};
        store.insert(item, payload);
        return item;
    }

    QStringList previews(const std::vector<ClipboardItem> &items)
    {
        QStringList result;
        for (const auto &item : items)
            result.append(item.preview);
        return result;
    }

    // The limit of 1000 lies far above the 50 unpinned and 20 pinned rows the store holds at most,
    // so nothing is cut off.
    QStringList all() { return previews(store.queryLast(1000)); }

    // Declared before the store, which is built from it.
    std::shared_ptr<ClipboardDatabase> database = ClipboardDatabase::inMemoryForTesting();
    ClipboardHistoryStore store{database};
};

TEST_F(ClipboardHistoryStoreTest, TrimKeepsTheNewestUnpinnedRowsWithinCountAndSize)
{
    struct Row {
        const char *name;
        std::function<void(ClipboardHistoryStoreTest &)> fill;
        qint64 unpinned;
        qint64 pinned;
        QStringList gone;
    };
    // Trimming happens inside insert, so the order of the add calls is part of each case.
    const std::vector<Row> table = {
        {"51st unpinned pushes out the oldest",
         [](auto &t) { for (int i = 0; i < 51; ++i) t.add(QStringLiteral("n%1").arg(i), 100 + i); },
         50, 0, {QStringLiteral("n0")}},
        {"pinned rows are not counted",
         [](auto &t) {
             t.add(QStringLiteral("pin"), 1, 10, {}, true);
             for (int i = 0; i < 50; ++i) t.add(QStringLiteral("n%1").arg(i), 100 + i);
         },
         50, 1, {}},
        {"equal times: the earlier insert goes",
         [](auto &t) {
             // After 49 newer rows, "first" and "second" share time 10 and make 51. The tie is
             // settled by insertion order, so "first" goes although both are equally old.
             for (int i = 0; i < 49; ++i) t.add(QStringLiteral("n%1").arg(i), 500 + i);
             t.add(QStringLiteral("first"), 10);
             t.add(QStringLiteral("second"), 10);
         },
         50, 0, {QStringLiteral("first")}},
        {"stored bytes above 256 MiB drop the oldest",
         [](auto &t) {
             // The payload is one byte, yet the item counts as 100 MiB: the declared byte size is
             // summed, not the real length. Three make 300 MiB, over the 256 allowed, and dropping
             // big0 leaves 200.
             for (int i = 0; i < 3; ++i) t.add(QStringLiteral("big%1").arg(i), 10 + i, 100 * MiB, QByteArray("p"));
         },
         2, 0, {QStringLiteral("big0")}},
        {"a stored 300 MiB item clears the unpinned history, pinned stay",
         [](auto &t) {
             // The newest unpinned item alone is over the size limit, so it goes, and the small
             // older one goes with it instead of being kept in its place.
             t.add(QStringLiteral("pin"), 1, 10, {}, true);
             t.add(QStringLiteral("older"), 2);
             t.add(QStringLiteral("huge"), 3, 300 * MiB, QByteArray("p"));
         },
         0, 1, {QStringLiteral("older"), QStringLiteral("huge")}},
        {"a huge text kept as preview only counts what is stored",
         [](auto &t) {
             t.add(QStringLiteral("older"), 2);
             // Without a payload the declared 300 MiB is left out of the sum, so both rows stay.
             t.add(QStringLiteral("huge text preview"), 3, 300 * MiB, std::nullopt);
         },
         2, 0, {}},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        // The rows of the table share one store, so what the previous case left must go first,
        // pinned items included.
        store.clear();
        row.fill(*this);
        EXPECT_EQ(store.countUnpinned(), row.unpinned);
        EXPECT_EQ(store.countPinned(), row.pinned);
        const QStringList left = all();
        for (const auto &gone : row.gone)
            EXPECT_FALSE(left.contains(gone)) << gone.toStdString();
    }
}

TEST_F(ClipboardHistoryStoreTest, PinLimitAndUnpinTrim)
{
    std::vector<ClipboardItem> pinned;
    // Fills the pin limit exactly, with times 0 to 19, so p0 is the oldest item of the whole test.
    for (int i = 0; i < 20; ++i)
        pinned.push_back(add(QStringLiteral("p%1").arg(i), i, 10, {}, true));
    const auto extra = add(QStringLiteral("extra"), 100);

    try {
        store.setPinned(true, extra.id);
        FAIL() << "21st pin accepted";
    } catch (const ClipboardStoreError &e) {
        EXPECT_EQ(e.code(), ClipboardStoreError::Code::PinLimitReached);
    }
    EXPECT_EQ(store.countPinned(), 20);
    // Pinning again needs no new place, so the full limit does not matter here.
    EXPECT_NO_THROW(store.setPinned(true, pinned.front().id)); // already pinned
    store.setPinned(false, QUuid::createUuid());                // unknown: no change, no error
    EXPECT_EQ(store.countPinned(), 20);

    // Unpinning an old item behind 50 newer unpinned ones deletes it at once.
    for (int i = 0; i < 50; ++i)
        add(QStringLiteral("n%1").arg(i), 1000 + i);
    // The 50 newer rows have already pushed "extra" out. Unpinning p0 makes it a 51st unpinned row
    // at time 0, the oldest, so the trim takes it immediately.
    store.setPinned(false, pinned.front().id);
    EXPECT_FALSE(all().contains(QStringLiteral("p0")));
    EXPECT_EQ(store.countPinned(), 19);
    EXPECT_NO_THROW(store.setPinned(true, QUuid::createUuid())); // unknown with room: fine
    EXPECT_EQ(store.countPinned(), 19);
}

TEST_F(ClipboardHistoryStoreTest, RetentionDeletesOnlyOldUnpinnedVisibleRows)
{
    // A fixed time keeps the cut-off exact to the second, which the three rows around it need.
    const double now = 1'700'000'000;
    add(QStringLiteral("just over a day"), now - 86401);
    add(QStringLiteral("just under a day"), now - 86399);
    add(QStringLiteral("exactly at the cut-off"), now - 86400);
    add(QStringLiteral("old but pinned"), now - 999999, 10, {}, true);
    // Private rows are never written by insert; plant one as an older version could have.
    database->queue().write([&](DatabaseConnection &db) {
        db.execute(QStringLiteral("INSERT INTO clipboard_items (uuid, kind, preview, byte_size, is_private, created_at) VALUES (?, 'text', 'secret', 1, 1, ?)"),
                   {QStringLiteral("AAAAAAAA-0000-0000-0000-000000000000"), now - 999999});
    });
    // The comparison is strict: a row created exactly at now - 86400 stays, one a second older
    // goes.
    store.deleteItems(now - 86400);
    // The list is by time alone; the pinned row comes last because the store does not put pinned
    // items first.
    EXPECT_EQ(all(), (QStringList{QStringLiteral("just under a day"), QStringLiteral("exactly at the cut-off"),
                                  QStringLiteral("old but pinned")}));
    EXPECT_EQ(store.count(), 4); // the private row stays
    EXPECT_EQ(store.countVisible(), 3);
}

TEST_F(ClipboardHistoryStoreTest, SearchFindsWordPrefixesAndFallsBackToFuzzy)
{
    add(QStringLiteral("Hello world"), 1);
    add(QStringLiteral("w\u00F6rld map"), 2);
    add(QStringLiteral("unrelated"), 3, 10, {}, false, QStringLiteral("Worksheet"));
    add(QStringLiteral("say \"hi\" to 2*3"), 4);
    add(QStringLiteral("hello"), 5);
    add(QStringLiteral("foo-bar baz"), 6);

    struct Row {
        const char *name;
        QString query;
        QStringList expected; // as a set
    };
    // Words are matched as prefixes first, and the fuzzy matcher is tried when that finds nothing.
    // "hel wor" therefore does not return the plain "hello", while "hlo", the start of no word,
    // reaches both hello rows through the fallback.
    const std::vector<Row> table = {
        {"two prefixes, both required", QStringLiteral("hel wor"), {QStringLiteral("Hello world")}},
        {"accents and case ignored, app name searched", QStringLiteral("WOR"),
         {QStringLiteral("Hello world"), QStringLiteral("w\u00F6rld map"), QStringLiteral("unrelated")}},
        {"double quote is escaped", QStringLiteral("\"hi\""), {QStringLiteral("say \"hi\" to 2*3")}},
        {"lone quote is an empty phrase; the fuzzy match finds the quote", QStringLiteral("\""), {QStringLiteral("say \"hi\" to 2*3")}},
        {"asterisk stays inside its phrase", QStringLiteral("2*3"), {QStringLiteral("say \"hi\" to 2*3")}},
        {"punctuation splits into a phrase", QStringLiteral("foo-ba"), {QStringLiteral("foo-bar baz")}},
        {"fuzzy fallback", QStringLiteral("hlo"), {QStringLiteral("hello"), QStringLiteral("Hello world")}},
        {"blank query", QStringLiteral(" \n\t "), {}},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        // Both lists are sorted because this table checks which items are found, not their order.
        QStringList found = previews(store.search(row.query, 50));
        found.sort();
        QStringList expected = row.expected;
        expected.sort();
        EXPECT_EQ(found, expected);
    }
    // Each word becomes a quoted phrase with a star behind it for prefix search. A quote inside is
    // doubled, a star inside stays literal, and the double space yields no empty phrase.
    EXPECT_EQ(ClipboardHistoryStore::buildFTSQuery(QStringLiteral(" a\"b  c* ")), QStringLiteral("\"a\"\"b\"* \"c*\"*"));
}

// No word here starts with "hlo", so the results come from the fuzzy fallback. The two scores of
// 10 are ordered by time, and both come before the 8.
TEST_F(ClipboardHistoryStoreTest, FuzzyFallbackRanksByScoreThenNewest)
{
    add(QStringLiteral("xxxxxxhlo"), 1); // score 8
    add(QStringLiteral("h-l-o"), 2);     // 3 + 1 + 1 + 5 = 10
    add(QStringLiteral("hxlxo"), 3);     // 10, newer
    EXPECT_EQ(previews(store.search(QStringLiteral("hlo"), 50)),
              (QStringList{QStringLiteral("hxlxo"), QStringLiteral("h-l-o"), QStringLiteral("xxxxxxhlo")}));
    EXPECT_EQ(store.search(QStringLiteral("hlo"), 2).size(), 2u);
}

TEST_F(ClipboardHistoryStoreTest, ListsNewestVisibleItemsWithTheirFields)
{
    // Gives every field that the comparison below covers a telling value, with a fractional time
    // to show that it is not rounded. At 1234.5 it is also the oldest of the three.
    ClipboardItem item{QUuid::createUuid(), ClipboardItemKind::Image, QStringLiteral("Image 1\u00D72"), 3,
                       QStringLiteral("org.example.paint"), QStringLiteral("Paint"), false, false, 1234.5, QByteArray("thumb")};
    store.insert(item, QByteArray("pixels"));
    add(QStringLiteral("b"), 2000);
    add(QStringLiteral("c"), 3000);
    store.insert(ClipboardItem::privateText(QStringLiteral("secret")), QByteArray("secret"));

    const auto items = store.queryLast(5);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(previews(items), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("Image 1\u00D72")}));
    EXPECT_EQ(items.back(), item);
    EXPECT_EQ(store.payload(item.id), QByteArray("pixels"));
    // An item stored without a payload and an unknown id give the same empty answer.
    EXPECT_EQ(store.payload(items.front().id), std::nullopt);
    EXPECT_EQ(store.payload(QUuid::createUuid()), std::nullopt);
    EXPECT_EQ(store.count(), 3); // the private item was not written

    // A duplicate UUID fails on the constraint and changes nothing.
    EXPECT_THROW(store.insert(item, std::nullopt), DatabaseError);
    EXPECT_EQ(store.count(), 3);

    store.deleteItem(item.id);
    EXPECT_EQ(store.count(), 2);
}

TEST_F(ClipboardHistoryStoreTest, RowsWithUnknownKindOrBadUuidStillRead)
{
    database->queue().write([](DatabaseConnection &db) {
        // Written past the store, since insert cannot produce such values. The reader takes an
        // unknown kind as text, makes up an id for the unreadable one, and treats any non-zero pin
        // flag, here 7, as pinned.
        db.execute(QStringLiteral("INSERT INTO clipboard_items (uuid, kind, preview, byte_size, is_pinned, created_at) VALUES ('not-a-uuid', 'sticker', 'odd', 1, 7, 1)"));
    });
    const auto items = store.queryLast(5);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, ClipboardItemKind::Text);
    EXPECT_FALSE(items[0].id.isNull());
    EXPECT_TRUE(items[0].isPinned);
}

TEST_F(ClipboardHistoryStoreTest, ClearRemovesEverythingAndRebuildsTheFile)
{
    QTemporaryDir dir;
    auto onDisk = std::shared_ptr<ClipboardDatabase>(ClipboardDatabase::open(dir.path()));
    ClipboardHistoryStore fileStore(onDisk);
    // Thirty payloads of 64 KiB give a file of nearly 2 MiB, so the later shrinking is plain to
    // see. Three of the items are pinned, and clearing must remove those too.
    for (int i = 0; i < 30; ++i) {
        ClipboardItem item{QUuid::createUuid(), ClipboardItemKind::Text, QStringLiteral("t%1").arg(i), 64 * 1024, {}, {}, i < 3, false, double(i), {}};
        fileStore.insert(item, QByteArray(64 * 1024, 'x'));
    }
    const qint64 before = QFileInfo(dir.filePath(QStringLiteral("clipboard.db"))).size();
    fileStore.clear();
    EXPECT_EQ(fileStore.count(), 0);
    // Deleting rows alone would leave the file large, because SQLite keeps freed pages for reuse;
    // the space has to be given back.
    EXPECT_LT(QFileInfo(dir.filePath(QStringLiteral("clipboard.db"))).size(), before / 10);
}

TEST_F(ClipboardHistoryStoreTest, ConcurrentWritersAndReadersLoseNothing)
{
    constexpr int threads = 6;
    constexpr int perThread = 8; // 48 rows: below the cap, so every row must survive
    std::atomic<int> failures = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop changes it while earlier threads
        // run. The rest is shared by reference, which holds since the threads are joined before
        // these locals end.
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                try {
                    add(QStringLiteral("w%1-%2").arg(t).arg(i), t * 100 + i);
                    store.search(QStringLiteral("w%1").arg(t), 5);
                    store.countVisible();
                } catch (...) {
                    // An exception leaving a thread's function would end the whole program, so it
                    // is counted here and reported after the join.
                    ++failures;
                }
            }
        });
    }
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(store.count(), threads * perThread);
}

} // namespace
