/*
 * Checks the dictation history from its database file up to the text shown for an entry. Entries
 * go in through the store, which trims them, enforces a row limit and sweeps by age; most tests
 * then read the list back and compare texts. The background tests queue a write, let settle() wait
 * for it and run the main queue, and then look at the collected outcomes, so that order matters.
 * The last tests cover the wording of failures and the labels made from an entry's text and time.
 */
#include "FerrickSTT/DictationHistoryDatabase.h"
#include "FerrickSTT/DictationHistoryPresentation.h"
#include "FerrickSTT/DictationHistoryStore.h"
#include "FerrickSTT/DictationSettings.h"
#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseMigrator.h"
#include "Platform/database/DatabaseQueue.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/fake/ReadOnlyDatabaseFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace ferrick::stt;

namespace {

// Entry times are in seconds, so this is one day in the same unit.
constexpr double kDay = 86400;
// A fixed instant keeps the age checks independent of the real clock.
constexpr double kNow = 1'760'000'000; // an autumn day of 2025

// Makes a new id on each call, so entries do not clash unless a test reuses an id on purpose.
DictationEntry entry(const QString &text, double createdAt)
{
    return {QUuid::createUuid(), text, createdAt};
}

QStringList texts(const std::vector<DictationEntry> &entries)
{
    QStringList result;
    for (const auto &e : entries)
        result.append(e.text);
    return result;
}

class DictationHistoryStoreTest : public ::testing::Test
{
protected:
    // The order of these two members matters: the store is built on the database, so the database
    // has to be constructed first and destroyed last.
    std::unique_ptr<DictationHistoryDatabase> database = DictationHistoryDatabase::inMemoryForTesting();
    DictationHistoryStore store{*database, DictationHistoryStore::defaultLimit};
};

} // namespace

TEST_F(DictationHistoryStoreTest, RecordsTrimmedTextAndListsNewestFirst)
{
    const DictationEntry first = entry(QStringLiteral("  word \n"), kNow - 60);
    store.record(first);
    store.record(entry(QStringLiteral("Привет, мир"), kNow));
    // Text that is blank after trimming is dropped without an error, which is why the count below
    // is 2 and not 3.
    store.record(entry(QStringLiteral(" \n\t "), kNow + 60));

    const auto entries = store.recent();
    EXPECT_EQ(texts(entries), (QStringList{QStringLiteral("Привет, мир"), QStringLiteral("word")}));
    EXPECT_EQ(entries.back().id, first.id);
    // Compared exactly: the time must come back from the database as the same double.
    EXPECT_EQ(entries.back().createdAt, first.createdAt);
    EXPECT_EQ(store.count(), 2);
}

TEST_F(DictationHistoryStoreTest, KeepsTheNewestFiftyAndOrdersEqualTimesByInsertion)
{
    // Adds n0 to n50, 51 entries, one more than the store keeps.
    for (int i = 0; i < 51; ++i)
        store.record(entry(QStringLiteral("n%1").arg(i), kNow + i));
    // Both share one time, so the time alone cannot order them; the one recorded later is listed
    // first.
    store.record(entry(QStringLiteral("same-a"), kNow + 100));
    store.record(entry(QStringLiteral("same-b"), kNow + 100));

    // 53 entries were recorded and 50 are kept, so the three oldest, n0 to n2, are gone and n3
    // ends the list.
    EXPECT_EQ(store.count(), 50);
    const QStringList listed = texts(store.recent());
    EXPECT_EQ(listed.mid(0, 3), (QStringList{"same-b", "same-a", "n50"}));
    EXPECT_EQ(listed.back(), QStringLiteral("n3"));
}

TEST_F(DictationHistoryStoreTest, ARepeatedIdFailsAndChangesNothing)
{
    const DictationEntry e = entry(QStringLiteral("once"), kNow);
    store.record(e);
    // The second insert is refused and does not replace the row: the first text is still there
    // afterwards.
    EXPECT_THROW(store.record({e.id, QStringLiteral("twice"), kNow + 1}), ferrick::platform::DatabaseError);
    EXPECT_EQ(texts(store.recent()), QStringList{QStringLiteral("once")});
}

TEST_F(DictationHistoryStoreTest, RecordingSweepsByTheEntrysOwnTime)
{
    store.record(entry(QStringLiteral("old"), kNow - 8 * kDay));
    store.record(entry(QStringLiteral("recent"), kNow - 6 * kDay));
    // Set after the two older entries are in, so that recording "now" is what sweeps. Seven days
    // back from that entry's own time lies between them: the one 8 days old goes and the one 6
    // days old stays.
    store.setRetentionDays([] { return qint64(7); });
    store.record(entry(QStringLiteral("now"), kNow));
    EXPECT_EQ(texts(store.recent()), (QStringList{"now", "recent"}));
}

TEST_F(DictationHistoryStoreTest, SweepUsesTheRetentionAtThatMoment)
{
    store.record(entry(QStringLiteral("old"), kNow - 31 * kDay));
    store.record(entry(QStringLiteral("kept"), kNow - 29 * kDay));
    store.sweep(kNow);
    EXPECT_EQ(store.count(), 2) << "no retention keeps everything";

    // Thirty days back from kNow falls between the two entries, which are 31 and 29 days old.
    qint64 days = 30;
    // The callback holds a reference to a local variable, while the fixture's store outlives the
    // test body. Nothing may record or sweep once the body has ended.
    store.setRetentionDays([&] { return days; });
    store.sweep(kNow);
    EXPECT_EQ(texts(store.recent()), QStringList{QStringLiteral("kept")});
}

namespace {

struct RetentionCase {
    const char *name;
    QVariant stored; // what the defaults hold, or invalid to assign `assigned`
    // Read just when `stored` is invalid; the zeros in the other rows have no effect.
    qint64 assigned;
};

void PrintTo(const RetentionCase &row, std::ostream *out) { *out << row.name; }

class DictationHistoryRetentionGuard : public ::testing::TestWithParam<RetentionCase>
{
};

} // namespace

// However the retention preference came to hold a value that is not a positive
// number of days, recording and sweeping must keep the whole history.
TEST_P(DictationHistoryRetentionGuard, KeepsTheWholeHistory)
{
    // A row's stored value is written straight into the defaults, past the setter, and before the
    // settings object exists, so that object meets it as it would meet a preference left from
    // earlier. Rows without one go through the setter instead.
    ferrick::platform::MemoryDefaultsStore defaults;
    if (GetParam().stored.isValid())
        defaults.setValue(DictationSettings::historyRetentionDaysKey(), GetParam().stored);
    DictationSettings settings(defaults);
    if (!GetParam().stored.isValid())
        settings.setHistoryRetentionDays(GetParam().assigned);

    auto database = DictationHistoryDatabase::inMemoryForTesting();
    DictationHistoryStore store(*database, DictationSettings::historyLimit);
    // Asks the settings at each use, so whatever guard they apply to a bad value is what the store
    // sees.
    store.setRetentionDays([&] { return settings.historyRetentionDays(); });
    store.record(entry(QStringLiteral("a year ago"), kNow - 365 * kDay));
    store.record(entry(QStringLiteral("yesterday"), kNow - kDay));
    store.record(entry(QStringLiteral("now"), kNow));
    // Sweeping a day later gives a wrongly accepted value something to delete: the oldest entry is
    // 366 days old by now. With -30 taken literally the cutoff would lie 31 days after kNow, later
    // than all three entries.
    store.sweep(kNow + kDay);
    EXPECT_EQ(store.count(), 3);
}

// An empty `{}` is an invalid QVariant and selects the setter. The largest qint64 is there because
// multiplying it by 86400 overflows. The fraction and the boolean are there because QVariant
// converts both to whole numbers, true to 1, so a plain conversion would pass them off as real day
// counts.
INSTANTIATE_TEST_SUITE_P(
    Rows, DictationHistoryRetentionGuard,
    ::testing::Values(RetentionCase{"AssignedNegative", {}, -30},
                      RetentionCase{"AssignedHuge", {}, std::numeric_limits<qint64>::max()},
                      RetentionCase{"StoredNegative", qint64(-7), 0},
                      RetentionCase{"StoredText", QStringLiteral("thirty"), 0},
                      RetentionCase{"StoredFraction", 7.5, 0},
                      RetentionCase{"StoredBoolean", true, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DictationHistoryStoreTest, DeleteAndClear)
{
    const DictationEntry a = entry(QStringLiteral("a"), kNow);
    store.record(a);
    store.record(entry(QStringLiteral("b"), kNow + 1));
    // Removing an id that is not in the history is no error and leaves both rows.
    store.remove(QUuid::createUuid());
    EXPECT_EQ(store.count(), 2);
    store.remove(a.id);
    EXPECT_EQ(texts(store.recent()), QStringList{QStringLiteral("b")});
    store.clear();
    EXPECT_EQ(store.count(), 0);
}

TEST_F(DictationHistoryStoreTest, AStoredIdThatIsNotAUuidStillLists)
{
    // Inserts the row with plain SQL because an entry's id is a QUuid, which could not carry the
    // text 'broken'.
    database->queue().write([](ferrick::platform::DatabaseConnection &db) {
        db.execute(QStringLiteral("INSERT INTO dictations (uuid, text, created_at) VALUES ('broken', 'kept', 1.0)"));
    });
    const auto entries = store.recent();
    ASSERT_EQ(entries.size(), 1u);
    // The unreadable id is replaced by a non-null one, so the row can still be listed and its text
    // is not lost.
    EXPECT_FALSE(entries.front().id.isNull());
    EXPECT_EQ(entries.front().text, QStringLiteral("kept"));
}

TEST(DictationHistoryDatabase, OpensAPrivateFileThatKeepsItsRowsAndMigration)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // Neither "data" nor "Ferrick" exists in the new temporary folder, so open() has to create the
    // whole path.
    const QString folder = temp.filePath(QStringLiteral("data/Ferrick"));
    {
        // Lives in its own scope so that the database is closed before the file is opened again
        // below; the row must come from the disk.
        auto database = DictationHistoryDatabase::open(folder);
        DictationHistoryStore(*database, 50).record(entry(QStringLiteral("kept"), kNow));
        EXPECT_EQ(ferrick::platform::DatabaseMigrator::appliedMigrations(database->queue()),
                  QStringList{QStringLiteral("v1_dictations")});
    }
    struct stat st {};
    // The mask keeps the nine permission bits and drops the file type. 0600 lets the owner read
    // and write the file and 0700 lets the owner alone enter the folder, with nothing for group or
    // others.
    ASSERT_EQ(::stat(QFile::encodeName(folder + QStringLiteral("/dictations.db")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The second open finds the migration already applied and must leave the existing row in
    // place.
    auto reopened = DictationHistoryDatabase::open(folder);
    EXPECT_EQ(texts(DictationHistoryStore(*reopened, 50).recent()), QStringList{QStringLiteral("kept")});
}

namespace {

/// A history file with one entry, and the main queue background writes answer on.
class DictationHistoryInBackground : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The database is a temporary that lives to the end of this statement, so the file is
        // closed again before the test body opens or locks it.
        DictationHistoryStore(*DictationHistoryDatabase::open(temp.path()), 50).record(entry("kept", kNow));
    }

    QString file() const { return temp.filePath(DictationHistoryDatabase::fileName()); }

    /// Runs what the background writes handed to the main queue; the waiting
    /// count() first lets every write queued before it end.
    qint64 settle(const DictationHistoryStore &store)
    {
        const qint64 rows = store.count();
        // Has to follow the wait above: run earlier, the queue could still be empty and the
        // outcomes would be missed.
        queue.runPending();
        return rows;
    }

    QTemporaryDir temp;
    // Declared before the queue, which is constructed with it.
    ferrick::platform::ManualClock clock{kNow};
    ferrick::platform::ManualMainQueue queue{clock};
    std::vector<std::optional<QString>> outcomes;
    // Appends one outcome per finished write, in the order they answer. An empty optional means
    // success, otherwise it holds the failure text.
    DictationHistoryStore::Completion done = [this](std::optional<QString> failure) { outcomes.push_back(failure); };
};

} // namespace

TEST_F(DictationHistoryInBackground, WritesAnswerOnTheMainQueue)
{
    auto database = DictationHistoryDatabase::open(temp.path());
    DictationHistoryStore store(*database, 50);
    store.recordInBackground(entry("later", kNow + 1), queue, done);
    // A blank entry stores nothing but still answers with success, so a caller that waits for the
    // completion is not left hanging.
    store.recordInBackground(entry("  ", kNow + 2), queue, done);
    // The row from SetUp and "later"; the blank entry adds none.
    EXPECT_EQ(settle(store), 2);
    EXPECT_EQ(outcomes, (std::vector<std::optional<QString>>{std::nullopt, std::nullopt}));
    store.clearInBackground(queue, done);
    EXPECT_EQ(settle(store), 0);
    EXPECT_EQ(outcomes.back(), std::nullopt);
}

// A read-only file still opens and lists; a write says why it failed and
// changes nothing.
TEST_F(DictationHistoryInBackground, AReadOnlyFileSaysSoAndKeepsItsRows)
{
    // Done before the open below, so the store meets a file that is already read-only.
    ASSERT_TRUE(ferrick::platform::testsupport::makeDatabaseReadOnly(file()));
    auto database = DictationHistoryDatabase::open(temp.path());
    DictationHistoryStore store(*database, 50);
    EXPECT_EQ(texts(store.recent()), QStringList{"kept"});

    store.recordInBackground(entry("new", kNow + 1), queue, done);
    store.clearInBackground(queue, done);
    EXPECT_TRUE(outcomes.empty()) << "answers come through the main queue";
    EXPECT_EQ(settle(store), 1);
    EXPECT_EQ(outcomes, (std::vector<std::optional<QString>>{QString("the history file is read-only"),
                                                             QString("the history file is read-only")}));
}

// Another program holding the file for writing does not hold up the caller:
// the write waits on the history's queue and lands once the file is free.
TEST_F(DictationHistoryInBackground, ALockedFileDoesNotHoldUpTheCaller)
{
    auto database = DictationHistoryDatabase::open(temp.path());
    DictationHistoryStore store(*database, 50);
    sqlite3 *other = nullptr;
    // A separate SQLite connection plays the other program, since locks are held per connection.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file()).constData(), &other), SQLITE_OK);
    // EXCLUSIVE takes the lock at once. A plain BEGIN would take none until the first statement
    // that reads or writes.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    store.recordInBackground(entry("while locked", kNow + 1), queue, done);
    // Returned at once: a waiting write would have answered (with the busy
    // failure) before returning.
    EXPECT_TRUE(outcomes.empty());
    // Not even an answer is waiting on the main queue, so the write has not finished in the
    // background either.
    EXPECT_EQ(queue.pendingCount(), 0);

    // The lock must go before settle() is called: its count() waits behind the queued write, and
    // that write needs this lock.
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The row from SetUp plus the one that had been waiting for the lock.
    EXPECT_EQ(settle(store), 2);
    EXPECT_EQ(outcomes, (std::vector<std::optional<QString>>{std::nullopt}));
}

TEST(DictationHistoryStoreFailure, IsWordedForPeople)
{
    using ferrick::platform::DatabaseError;
    // For the first three codes the wording comes from the code and the database's own message "x"
    // is dropped. The corrupt case has no wording of its own, so its message passes through.
    EXPECT_EQ(DictationHistoryStore::describeFailure(DatabaseError(SQLITE_READONLY, SQLITE_READONLY, "x")),
              "the history file is read-only");
    EXPECT_EQ(DictationHistoryStore::describeFailure(DatabaseError(SQLITE_BUSY, SQLITE_BUSY, "x")),
              "another program holds the history file");
    EXPECT_EQ(DictationHistoryStore::describeFailure(DatabaseError(SQLITE_FULL, SQLITE_FULL, "x")), "the disk is full");
    EXPECT_EQ(DictationHistoryStore::describeFailure(DatabaseError(SQLITE_CORRUPT, SQLITE_CORRUPT, "malformed")),
              "malformed");
}

TEST(DictationEntry, DisplayLineIsTheFirstLineWithText)
{
    const auto line = [](const char *text) { return DictationEntry{{}, QString::fromUtf8(text), 0}.displayLine(); };
    EXPECT_EQ(line("\n\nfirst\nsecond"), QStringLiteral("first"));
    // Carriage return and the Unicode line and paragraph separators end a line just as a newline
    // does.
    EXPECT_EQ(line("\r\n\u2028first\u2029second"), QStringLiteral("first"));
    // With no text on any line the whole string comes back unchanged, not an empty one.
    EXPECT_EQ(line("\n\n"), QStringLiteral("\n\n"));
    // Picking the line does not trim it.
    EXPECT_EQ(line("  only  "), QStringLiteral("  only  "));
}

TEST(DictationHistoryPresentation, SizeCountsWords)
{
    EXPECT_EQ(DictationHistoryPresentation::size(QString()), QStringLiteral("0 words"));
    EXPECT_EQ(DictationHistoryPresentation::size(QStringLiteral(" один ")), QStringLiteral("1 word"));
    // Words are split at runs of white space: the double space and the newline give 3 words and no
    // empty ones.
    EXPECT_EQ(DictationHistoryPresentation::size(QStringLiteral("one  two\nthree")), QStringLiteral("3 words"));
}

TEST(DictationHistoryPresentation, WhenPicksTheSkeletonByDayAndYear)
{
    // A named zone is passed all the way through, so the result does not depend on the zone of the
    // machine.
    const QTimeZone zone("Europe/Berlin");
    const QDateTime now(QDate(2025, 10, 20), QTime(9, 30), zone);
    const auto at = [&](QDateTime t) { return double(t.toSecsSinceEpoch()); };
    const auto skeleton = [&](QDateTime t) {
        return DictationHistoryPresentation::skeleton(at(t), at(now), zone);
    };
    EXPECT_EQ(skeleton(QDateTime(QDate(2025, 10, 20), QTime(0, 5), zone)), QStringLiteral("Hm"));
    // Less than ten hours before `now`, yet on the previous calendar day, so the weekday is added.
    // The date decides, not the time elapsed.
    EXPECT_EQ(skeleton(QDateTime(QDate(2025, 10, 19), QTime(23, 55), zone)), QStringLiteral("EHm"));
    EXPECT_EQ(skeleton(now.addDays(-3)), QStringLiteral("EHm"));
    // Seven days back is the same weekday as today, so a weekday name would be ambiguous and the
    // date is used.
    EXPECT_EQ(skeleton(now.addDays(-7)), QStringLiteral("dMMM"));
    EXPECT_EQ(skeleton(now.addDays(-10)), QStringLiteral("dMMM"));
    // A time in the future gets the date, even though it is just one day away.
    EXPECT_EQ(skeleton(now.addDays(1)), QStringLiteral("dMMM"));
    // Less than a year ago but in another calendar year, so the year has to be shown.
    EXPECT_EQ(skeleton(QDateTime(QDate(2024, 12, 30), QTime(12, 0), zone)), QStringLiteral("dMMMyyyy"));

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(DictationHistoryPresentation::when(at(now.addSecs(-3600)), at(now), zone, english),
              QStringLiteral("08:30"));
    EXPECT_EQ(DictationHistoryPresentation::when(at(now.addDays(-10)), at(now), zone, english),
              QStringLiteral("Oct 10"));
    EXPECT_EQ(DictationHistoryPresentation::when(at(QDateTime(QDate(2024, 3, 5), QTime(8, 0), zone)), at(now), zone,
                                                 QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("5. März 2024"));

    // The leading blank line is skipped for the spoken line, while the count covers the whole
    // text: "Hello there" and "second line" make 4 words.
    const DictationEntry e{QUuid::createUuid(), QStringLiteral("\nHello there\nsecond line"), at(now.addDays(-10))};
    EXPECT_EQ(DictationHistoryPresentation::accessibilityLabel(e, at(now), zone, english),
              QStringLiteral("Oct 10, 4 words: Hello there"));
}
