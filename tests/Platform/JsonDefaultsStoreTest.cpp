/*
 * Tests a key-value store kept in one JSON file, where each value is wrapped in an object whose
 * single key names its type, such as {"k": {"int": 1}}. A test sets values, calls synchronize so
 * that they reach the file, then reads the file itself or opens another store on it. Changes made
 * by another store or by deleting the file arrive through the event loop, so those tests wait with
 * waitUntil. Bad files are written before the store is built, because loading happens in its
 * constructor.
 */
#include "Platform/JsonDefaultsStore.h"
#include "Platform/fake/CaptureLogSink.h"

#include "Platform/DefaultsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <sys/stat.h>

using namespace ferrick::platform;
using namespace ferrick::platform::testsupport;

namespace {

// The members are initialised in the order declared, each path from the one before. The folder is
// not created here, so a store also has to cope with a missing one.
class JsonDefaultsStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("config/Ferrick"));
    QString path = folder + QStringLiteral("/app.ferrick.json");

    void writeFile(const QByteArray &bytes)
    {
        QDir().mkpath(folder);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QStringList corruptCopies() const
    {
        return QDir(folder).entryList({QStringLiteral("app.ferrick.json.corrupt-*")}, QDir::Files, QDir::Name);
    }
};

// ---- Every value type survives the file -------------------------------------

struct RoundTripRow {
    std::string name;
    QVariant value;
    // The type name expected as the only key of the wrapping object in the file.
    QString tag;
};

/// Test names and failure messages show the row's name.
void PrintTo(const RoundTripRow &row, std::ostream *out) { *out << row.name; }

class JsonDefaultsRoundTrip : public JsonDefaultsStoreTest, public ::testing::WithParamInterface<RoundTripRow>
{
};

TEST_P(JsonDefaultsRoundTrip, ValueReadsBackWithItsTypeFromTheFile)
{
    const RoundTripRow &row = GetParam();
    {
        // The writer is gone before the reader opens the file, so the value can only come from
        // disk and not from the writer's memory.
        JsonDefaultsStore writer(path);
        writer.setValue(QStringLiteral("key"), row.value);
        ASSERT_TRUE(writer.synchronize());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject top = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(top.value(QStringLiteral("key")).toObject().keys(), QStringList{row.tag});

    const JsonDefaultsStore reader(path);
    const QVariant read = reader.value(QStringLiteral("key"));
    EXPECT_TRUE(DefaultsStore::isSameValue(read, row.value))
        << "read back a " << read.typeName() << ": " << read.toString().toStdString();
}

// Includes the zero byte and sequences that are not valid UTF-8, which JSON text cannot hold as
// they are.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// The extreme integers lie far beyond 2^53, above which a double no longer holds each whole
// number, so they would change if read through one. 3.0 must stay a double although it looks like
// an integer, and 5e-324 is the smallest positive double. The empty string, data, array and
// dictionary must each keep their type. The row names become part of the test names, so they must
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, JsonDefaultsRoundTrip,
    ::testing::Values(
        RoundTripRow{"boolTrue", true, "bool"}, RoundTripRow{"boolFalse", false, "bool"},
        RoundTripRow{"intZero", qint64(0), "int"},
        RoundTripRow{"intMax", std::numeric_limits<qint64>::max(), "int"},
        RoundTripRow{"intMin", std::numeric_limits<qint64>::min(), "int"},
        RoundTripRow{"doubleFraction", 0.1, "double"}, RoundTripRow{"doubleWhole", 3.0, "double"},
        RoundTripRow{"doubleHuge", -1.5e300, "double"}, RoundTripRow{"doubleSubnormal", 5e-324, "double"},
        RoundTripRow{"string", QStringLiteral("Привет, \"мир\" \U0001F389\n"), "string"},
        RoundTripRow{"emptyString", QString(""), "string"}, RoundTripRow{"data", everyByte(), "data"},
        RoundTripRow{"emptyData", QByteArray(""), "data"},
        RoundTripRow{"array",
                     QVariantList{true, qint64(1), 1.5, QStringLiteral("s"), QByteArray("\xff", 1),
                                  QVariantList{qint64(2)}, QVariantMap{{"k", false}}},
                     "array"},
        RoundTripRow{"emptyArray", QVariantList(), "array"},
        RoundTripRow{"dictionary",
                     QVariantMap{{"b", true}, {"nested", QVariantMap{{"list", QVariantList{QStringLiteral("x")}}}},
                                 {"d", 2.0}},
                     "dict"},
        RoundTripRow{"emptyDictionary", QVariantMap(), "dict"}),
    [](const ::testing::TestParamInfo<RoundTripRow> &info) { return info.param.name; });

// ---- Files and folders ------------------------------------------------------

TEST_F(JsonDefaultsStoreTest, CreatesPrivateFolderAndFile)
{
    JsonDefaultsStore store(path);
    store.setValue(QStringLiteral("k"), 1);
    ASSERT_TRUE(store.synchronize());

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type and keeps the permission bits together with set-user-ID,
    // set-group-ID and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Both levels that the store had to create are checked, not just the innermost one.
    for (const QString &created : {folder, dir.filePath(QStringLiteral("config"))}) {
        ASSERT_EQ(::stat(QFile::encodeName(created).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << created.toStdString();
    }
    // Only the file and its lock remain: no temporary files left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"app.ferrick.json", "app.ferrick.json.lock"}));
}

TEST_F(JsonDefaultsStoreTest, DefaultPathFollowsXdgConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    EXPECT_EQ(JsonDefaultsStore::defaultPath(), dir.path() + QStringLiteral("/Ferrick/app.ferrick.json"));
    // A null array means the variable was not set, which differs from set but empty, so each case
    // is put back in its own way.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

// ---- Bad files --------------------------------------------------------------

struct CorruptRow {
    std::string name;
    QByteArray contents;
};

/// Test names and failure messages show the row's name.
void PrintTo(const CorruptRow &row, std::ostream *out) { *out << row.name; }

class JsonDefaultsCorruptFile : public JsonDefaultsStoreTest, public ::testing::WithParamInterface<CorruptRow>
{
};

TEST_P(JsonDefaultsCorruptFile, IsMovedAsideAndTheStoreStartsEmpty)
{
    writeFile(GetParam().contents);
    // Installed before the store is built, since the error is logged while the file is loaded.
    CaptureLogSink::Installed log;
    JsonDefaultsStore store(path);

    EXPECT_TRUE(store.keys().isEmpty());
    const QStringList copies = corruptCopies();
    // Fatal on failure, because the lines below take the first copy and need one to exist.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies.first().contains(QRegularExpression(QStringLiteral("^app\\.ferrick\\.json\\.corrupt-\\d{8}-\\d{6}$"))))
        << copies.first().toStdString();
    QFile aside(QDir(folder).filePath(copies.first()));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), GetParam().contents);
    EXPECT_TRUE(log->contains(LogLevel::Error, copies.first())) << log->messages().join('\n').toStdString();

    // The store goes on working with a fresh file.
    store.setValue(QStringLiteral("k"), QStringLiteral("v"));
    ASSERT_TRUE(store.synchronize());
    EXPECT_EQ(JsonDefaultsStore::readFile(path), (QVariantMap{{"k", QStringLiteral("v")}}));
}

// The first two do not parse; the last two are valid JSON, but their top level is not an object.
// In the truncated one the entry "a" is complete, yet nothing is rescued from it.
INSTANTIATE_TEST_SUITE_P(BadContents, JsonDefaultsCorruptFile,
                         ::testing::Values(CorruptRow{"garbage", "not json at all"},
                                           CorruptRow{"truncatedObject", "{\"a\": {\"int\": 1}, \"b\""},
                                           CorruptRow{"topLevelArray", "[{\"int\": 1}]"},
                                           CorruptRow{"topLevelString", "\"text\""}),
                         [](const ::testing::TestParamInfo<CorruptRow> &info) { return info.param.name; });

TEST_F(JsonDefaultsStoreTest, RepeatedCorruptionKeepsEveryCopy)
{
    for (const QByteArray &contents : {QByteArray("first {"), QByteArray("second {")}) {
        writeFile(contents);
        // Building the store is enough to move the file aside. The rounds follow each other
        // without a wait, so the second copy must not replace the first even when made right after
        // it.
        JsonDefaultsStore store(path);
    }
    const QStringList copies = corruptCopies();
    ASSERT_EQ(copies.size(), 2);
    QList<QByteArray> contents;
    for (const QString &name : copies) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        contents.append(file.readAll());
    }
    // Compared by content, so the test does not depend on which copy got which name.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (QList<QByteArray>{"first {", "second {"}));
}

TEST_F(JsonDefaultsStoreTest, UndecodableEntriesAreSkippedButKeptInTheFile)
{
    // Only "good" can be decoded. The others have an unknown tag, a fraction marked as int, text
    // that is not encoded data, a bare number without a tag, and an array with one bad element,
    // which makes the whole array unreadable.
    writeFile(R"({"good": {"int": 1},
                  "future": {"date": "2024-01-01"},
                  "badInt": {"int": 1.5},
                  "badData": {"data": "!!"},
                  "untagged": 5,
                  "badElement": {"array": [{"string": "a"}, {"bool": "yes"}]}})");
    CaptureLogSink::Installed log;
    JsonDefaultsStore store(path);

    EXPECT_EQ(store.keys(), QStringList{"good"});
    EXPECT_TRUE(log->contains(LogLevel::Error, QStringLiteral("unknown tag \"date\"")));
    for (const char *skipped : {"\"badInt\"", "\"badData\"", "\"untagged\"", "\"badElement\""})
        EXPECT_TRUE(log->contains(LogLevel::Error, QString::fromLatin1(skipped))) << skipped;

    store.setValue(QStringLiteral("new"), true);
    store.setValue(QStringLiteral("badInt"), qint64(2));
    ASSERT_TRUE(store.synchronize());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject top = QJsonDocument::fromJson(file.readAll()).object();
    // The six entries of the file plus "new". The undecodable ones are written back as they were,
    // except "badInt", which has been given a proper value.
    EXPECT_EQ(top.keys(), (QStringList{"badData", "badElement", "badInt", "future", "good", "new", "untagged"}));
    EXPECT_EQ(top.value(QStringLiteral("future")).toObject().value(QStringLiteral("date")).toString(),
              QStringLiteral("2024-01-01"));
    EXPECT_EQ(top.value(QStringLiteral("badInt")).toObject().value(QStringLiteral("int")).toInteger(), 2);
}

// ---- Several writers ---------------------------------------------------------

TEST_F(JsonDefaultsStoreTest, SecondInstanceDoesNotLoseTheFirstInstancesKeys)
{
    JsonDefaultsStore first(path);
    JsonDefaultsStore second(path); // opened before the first one writes
    first.setValue(QStringLiteral("a"), 1);
    ASSERT_TRUE(first.synchronize());
    second.setValue(QStringLiteral("b"), 2);
    ASSERT_TRUE(second.synchronize());
    first.setValue(QStringLiteral("c"), 3); // the first still believes the file holds only "a"
    ASSERT_TRUE(first.synchronize());

    // Each write merged with what was in the file instead of replacing it. The values were set as
    // int and read back as 64-bit integers.
    EXPECT_EQ(JsonDefaultsStore::readFile(path),
              (QVariantMap{{"a", qint64(1)}, {"b", qint64(2)}, {"c", qint64(3)}}));
    // Each store learns of the other's keys only while events are handled, hence the waits.
    EXPECT_TRUE(waitUntil([&] { return first.integerValue(QStringLiteral("b")) == 2; }));
    EXPECT_TRUE(waitUntil([&] { return second.keys().size() == 3; }));
}

TEST_F(JsonDefaultsStoreTest, ReloadNeverRevertsAChangeStillOnItsWay)
{
    JsonDefaultsStore store(path);
    JsonDefaultsStore other(path);
    // Notes the value at the moment of each call, so a short-lived step back would be seen too.
    QVariantList seen;
    const auto subscription = store.observe(QStringLiteral("k"), [&] { seen.append(store.value(QStringLiteral("k"))); });

    store.setValue(QStringLiteral("k"), 1);
    ASSERT_TRUE(store.synchronize());
    other.setValue(QStringLiteral("j"), 2); // makes the store's next write re-read the file
    ASSERT_TRUE(other.synchronize());
    store.setValue(QStringLiteral("k"), 2); // its write reports k=2 and j from the file
    store.setValue(QStringLiteral("k"), 3); // still queued when that report arrives
    ASSERT_TRUE(store.synchronize());

    // "j" can only come from the file, so once it is here the reload has been applied and "k" can
    // be checked against it.
    EXPECT_TRUE(waitUntil([&] { return store.integerValue(QStringLiteral("j")) == 2; }));
    EXPECT_EQ(store.integerValue(QStringLiteral("k")), 3);
    // One call for each setValue: 1, 2, 3. Had the reload put back 2 for a moment, there would be
    // more entries.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.last().toLongLong(), 3);
    EXPECT_EQ(JsonDefaultsStore::readFile(path), (QVariantMap{{"j", qint64(2)}, {"k", qint64(3)}}));
}

TEST_F(JsonDefaultsStoreTest, AnotherInstancesChangesReachObserversOfExactlyThoseKeys)
{
    JsonDefaultsStore writer(path);
    writer.setValue(QStringLiteral("same"), QStringLiteral("x"));
    writer.setValue(QStringLiteral("changed"), 1);
    writer.setValue(QStringLiteral("removed"), true);
    ASSERT_TRUE(writer.synchronize());

    // Opened after the writer has saved, so it starts with all three keys and only the later
    // changes can reach its observers.
    JsonDefaultsStore store(path);
    QMap<QString, int> calls;
    std::vector<ferrick::core::Subscription> subscriptions;
    for (const char *key : {"same", "changed", "removed", "added"})
        subscriptions.push_back(store.observe(QString::fromLatin1(key), [&calls, key] { ++calls[key]; }));

    writer.setValue(QStringLiteral("changed"), 2);
    writer.removeValue(QStringLiteral("removed"));
    writer.setValue(QStringLiteral("added"), QVariantList{QStringLiteral("a")});
    ASSERT_TRUE(writer.synchronize());

    // Waits for each change by itself, so the counts below are read only after an addition, a
    // removal and a new value have all arrived.
    ASSERT_TRUE(waitUntil([&] { return store.contains(QStringLiteral("added")); }));
    ASSERT_TRUE(waitUntil([&] { return !store.contains(QStringLiteral("removed")); }));
    ASSERT_TRUE(waitUntil([&] { return store.integerValue(QStringLiteral("changed")) == 2; }));
    EXPECT_EQ(calls.value("same"), 0);
    // At least once: the test does not fix how often a change is reported, only that an untouched
    // key stays at 0.
    EXPECT_GE(calls.value("changed"), 1);
    EXPECT_GE(calls.value("removed"), 1);
    EXPECT_GE(calls.value("added"), 1);
    EXPECT_EQ(store.values(), writer.values());
}

TEST_F(JsonDefaultsStoreTest, DeletedFileEmptiesTheStore)
{
    JsonDefaultsStore store(path);
    store.setValue(QStringLiteral("k"), 1);
    ASSERT_TRUE(store.synchronize());
    int calls = 0;
    // Subscribed after the store's own write, so the single call expected below stands for the
    // deletion.
    const auto subscription = store.observe(QStringLiteral("k"), [&] { ++calls; });

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(waitUntil([&] { return store.keys().isEmpty(); }));
    EXPECT_EQ(calls, 1);
}

// ---- Files a hostile or careless environment leaves ---------------------------

TEST_F(JsonDefaultsStoreTest, TemporaryFilesOfAKilledWriterAreRemovedAtStart)
{
    writeFile(R"({"kept": {"int": 1}})");
    // What a writer killed between creating and renaming its file leaves; a
    // person's own copy beside it is not ours to remove.
    for (const char *name : {"app.ferrick.json.tmp-Ab3xYz", "app.ferrick.json.tmp-000000", "app.ferrick.json.backup"}) {
        QFile stale(QDir(folder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("{\"half\": ");
    }
    const JsonDefaultsStore store(path);
    // The lock file is there although nothing was written, so opening the store is enough to
    // create it. The unfinished files are gone and the backup is untouched.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"app.ferrick.json", "app.ferrick.json.backup", "app.ferrick.json.lock"}));
    EXPECT_EQ(store.keys(), QStringList{"kept"});
}

TEST_F(JsonDefaultsStoreTest, FileBeyondTheSizeLimitIsRefusedAndKept)
{
    QByteArray huge = R"({"big": {"string": ")";
    // The text alone fills the limit, so the JSON around it takes the file just past the allowed
    // size.
    huge += QByteArray(JsonDefaultsStore::maximumFileBytes, 'x');
    huge += R"("}})";
    writeFile(huge);
    CaptureLogSink::Installed log;

    JsonDefaultsStore store(path);
    EXPECT_TRUE(store.keys().isEmpty());
    EXPECT_TRUE(log->contains(LogLevel::Error, QStringLiteral("larger than 16777216 bytes")));
    QString error;
    EXPECT_EQ(JsonDefaultsStore::readFile(path, &error), std::nullopt);
    EXPECT_TRUE(error.startsWith(QStringLiteral("larger than 16777216 bytes"))) << error.toStdString();

    // A write cannot merge with a file it refuses to read: it fails and leaves it.
    store.setValue(QStringLiteral("small"), true);
    EXPECT_FALSE(store.synchronize());
    EXPECT_EQ(QFileInfo(path).size(), huge.size());
    // Too large is not the same as corrupt: the file stays in place and no copy is made.
    EXPECT_TRUE(corruptCopies().isEmpty());
}

TEST_F(JsonDefaultsStoreTest, SymbolicLinkIsWrittenThroughToItsTarget)
{
    // A defaults file kept in a dotfiles folder and linked into place.
    const QString dotfiles = dir.filePath(QStringLiteral("dotfiles"));
    ASSERT_TRUE(QDir().mkpath(dotfiles));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = dotfiles + QStringLiteral("/ondrel.json");
    QFile targetFile(target);
    ASSERT_TRUE(targetFile.open(QIODevice::WriteOnly));
    targetFile.write(R"({"old": {"int": 1}})");
    targetFile.close();
    // A relative link is resolved from the folder that holds it: two levels up from config/Ferrick
    // is the temporary folder, which holds dotfiles.
    ASSERT_TRUE(QFile::link(QStringLiteral("../../dotfiles/ondrel.json"), path));

    {
        JsonDefaultsStore store(path);
        EXPECT_EQ(store.keys(), QStringList{"old"});
        store.setValue(QStringLiteral("new"), QStringLiteral("value"));
        ASSERT_TRUE(store.synchronize());
    }
    // Renaming a new file onto the path itself would have replaced the link with a plain file and
    // left the target with its old contents.
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), target) << "the link is kept";
    EXPECT_EQ(JsonDefaultsStore::readFile(target),
              (QVariantMap{{"new", QStringLiteral("value")}, {"old", qint64(1)}}));
    // The temporary file may be made beside the link or beside its target, so both folders must be
    // free of leftovers.
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.tmp-*")}, QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(dotfiles).entryList({QStringLiteral("*.tmp-*")}, QDir::Files).isEmpty());
}

TEST_F(JsonDefaultsStoreTest, RemovingAnUndecodableEntryRemovesItFromTheFile)
{
    writeFile(R"({"good": {"int": 1}, "future": {"date": "2024-01-01"}})");
    JsonDefaultsStore store(path);
    // contains speaks of values that could be decoded, hasEntry also of those merely present in
    // the file. Removal must work for the second kind too, or such an entry could never be got rid
    // of.
    EXPECT_FALSE(store.contains(QStringLiteral("future")));
    EXPECT_TRUE(store.hasEntry(QStringLiteral("future")));
    int calls = 0;
    const auto subscription = store.observe(QStringLiteral("future"), [&] { ++calls; });

    store.removeValue(QStringLiteral("future"));
    ASSERT_TRUE(store.synchronize());
    EXPECT_FALSE(store.hasEntry(QStringLiteral("future")));
    EXPECT_EQ(calls, 0) << "no value changed for its observers";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().keys(), QStringList{"good"});
}

} // namespace
