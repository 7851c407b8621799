/*
 * Writes JSON snapshots and plain files into a fresh temporary folder per test and checks that the
 * target is swapped whole, kept private and not written through a link. The base fixture owns the
 * folder and lists whatever lies in it beyond the expected names, which is how leftover temporary
 * files are caught. Two table suites build on it: one sets up targets that a plain write must
 * refuse, the other targets that must give way when Existing::Replace is passed. The other tests
 * run a polling reader against a rewriting thread and use the background queue, which has to be
 * drained before its files are read.
 */
#include "Platform/SnapshotWriter.h"
#include "Platform/fake/CaptureLogSink.h"

#include "Platform/NamedPipeSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/stat.h>

using namespace ferrick::platform;

namespace {

// Gives an empty array when the file can't be opened, so a missing file looks like an empty one.
// The callers compare with non-empty bytes, so both cases fail their check.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Plain QFile write used to set the scene: it truncates what is there and follows links. The QFile
// closes on return, which puts the buffered bytes into the file before the caller goes on.
bool writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class SnapshotWriterTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a folder that
    // was not created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    /// Entries of the folder other than the ones named.
    QStringList strayEntries(const QStringList &expected) const
    {
        // Hidden is needed to see dot files, and System to see named pipes and links whose target
        // is missing. Without them such leftovers would go unnoticed.
        QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // A name that is not in the folder is passed over silently, so an empty result doesn't
        // prove that the expected files exist. The tests check those separately.
        for (const QString &name : expected)
            entries.removeAll(name);
        return entries;
    }

    // gtest builds a new fixture object for each test, so each one starts with an empty folder,
    // which is removed again with the object.
    QTemporaryDir dir;
};

TEST_F(SnapshotWriterTest, WritesCompactJsonWithSortedKeysPrivatelyAndReplacesTheOldFile)
{
    const QString target = path(QStringLiteral("ferrick-test-demo.json"));
    // The old text is longer than the new JSON on purpose: a write in place without truncation
    // would leave its tail behind the closing brace.
    ASSERT_TRUE(writeRaw(target, "old content that is longer than the new one ....................................."));

    // The keys are given out of order here and below. QJsonObject keeps them sorted, so the output
    // has y before z and command before timestamp.
    QJsonObject nested{{QStringLiteral("z"), 1}, {QStringLiteral("y"), 2}};
    const QJsonObject object{{QStringLiteral("timestamp"), 1.5}, {QStringLiteral("command"), QStringLiteral("armed")},
                             {QStringLiteral("found"), false}, {QStringLiteral("nested"), nested}};
    ASSERT_TRUE(SnapshotWriter::write(target, object));

    EXPECT_EQ(readFile(target),
              QByteArray(R"({"command":"armed","found":false,"nested":{"y":2,"z":1},"timestamp":1.5})"));
    // Masks out the owner's bits and demands that nothing is left: neither group nor others may
    // read or write the snapshot.
    EXPECT_EQ(QFileInfo(target).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(strayEntries({QStringLiteral("ferrick-test-demo.json")}), QStringList());

    // Without waiting for the disk the file is replaced all the same.
    ASSERT_TRUE(SnapshotWriter::write(target, QJsonObject{{QStringLiteral("k"), 2}}, SnapshotWriter::Durability::Replaced));
    EXPECT_EQ(readFile(target), QByteArray(R"({"k":2})"));
    EXPECT_EQ(strayEntries({QStringLiteral("ferrick-test-demo.json")}), QStringList());
}

// One row per kind of target that a write with default options must refuse.
struct RefusedTarget {
    const char *rowName;
    /// Prepares the folder and returns the path to write to.
    std::function<QString(const QTemporaryDir &)> prepare;
};
// gtest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const RefusedTarget &row, std::ostream *out) { *out << row.rowName; }

class SnapshotWriterRefusalTest : public SnapshotWriterTest, public ::testing::WithParamInterface<RefusedTarget>
{
};

TEST_P(SnapshotWriterRefusalTest, RefusesLogsAndLeavesEverythingAsItWas)
{
    const QString victim = path(QStringLiteral("victim"));
    // The victim has to exist before the row is prepared, or the SymlinkToFile row would turn into
    // a second dangling link.
    ASSERT_TRUE(writeRaw(victim, "precious"));
    const QString target = GetParam().prepare(dir);
    // With no names to leave out this lists the whole folder, including the victim and what the
    // row has just set up.
    const QStringList before = strayEntries({});
    // Installed after the preparation, so that the error looked for at the end stems from the
    // write.
    CaptureLogSink::Installed log;

    EXPECT_FALSE(SnapshotWriter::write(target, QJsonObject{{QStringLiteral("k"), QStringLiteral("v")}}));

    EXPECT_EQ(readFile(victim), QByteArray("precious"));
    // The comparison also catches entries made by accident: created-through-link for the dangling
    // link, or a folder named missing for the last row.
    EXPECT_EQ(strayEntries({}), before) << "no temporary file may remain";
    EXPECT_FALSE(log->messages(LogLevel::Error).isEmpty());
}

// The last argument turns the row's name into the test's suffix, so names must be unique and
// consist of characters that gtest accepts.
INSTANTIATE_TEST_SUITE_P(
    Targets, SnapshotWriterRefusalTest,
    ::testing::Values(
        RefusedTarget{"SymlinkToFile",
                      [](const QTemporaryDir &d) {
                          QFile::link(d.filePath(QStringLiteral("victim")), d.filePath(QStringLiteral("link.json")));
                          return d.filePath(QStringLiteral("link.json"));
                      }},
        RefusedTarget{"DanglingSymlink",
                      [](const QTemporaryDir &d) {
                          QFile::link(d.filePath(QStringLiteral("created-through-link")), d.filePath(QStringLiteral("link.json")));
                          return d.filePath(QStringLiteral("link.json"));
                      }},
        RefusedTarget{"SymlinkToFolder",
                      [](const QTemporaryDir &d) {
                          QDir(d.path()).mkdir(QStringLiteral("sub"));
                          // The link has a valid target that is a folder, so a check that merely
                          // asks whether the link resolves would not tell this row from
                          // SymlinkToFile.
                          QFile::link(d.filePath(QStringLiteral("sub")), d.filePath(QStringLiteral("link.json")));
                          return d.filePath(QStringLiteral("link.json"));
                      }},
        RefusedTarget{"Folder",
                      [](const QTemporaryDir &d) {
                          QDir(d.path()).mkdir(QStringLiteral("folder.json"));
                          return d.filePath(QStringLiteral("folder.json"));
                      }},
        RefusedTarget{"MissingFolder", [](const QTemporaryDir &d) { return d.filePath(QStringLiteral("missing/x.json")); }}),
    [](const auto &info) { return std::string(info.param.rowName); });

// One row per kind of thing that may lie at the target when Existing::Replace is passed. Each must
// end as a regular file with the new content.
struct ReplacedTarget {
    const char *rowName;
    /// Puts something at `target` (the victim file lies beside it).
    std::function<void(const QString &target, const QString &victim)> prepare;
};
void PrintTo(const ReplacedTarget &row, std::ostream *out) { *out << row.rowName; }

class SnapshotWriterReplaceTest : public SnapshotWriterTest, public ::testing::WithParamInterface<ReplacedTarget>
{
};

TEST_P(SnapshotWriterReplaceTest, PutsARegularFileInPlaceWithoutWritingThroughOrWaiting)
{
    const QString victim = path(QStringLiteral("victim"));
    ASSERT_TRUE(writeRaw(victim, "precious"));
    const QString target = path(QStringLiteral("entry.desktop"));
    GetParam().prepare(target, victim);

    using namespace SnapshotWriter;
    QString error;
    bool written = false;
    // Pins the process-wide mask so that the permission check doesn't depend on the caller's
    // shell. Under a mask of 077, for example, 0644 would shrink to 0600 and the file would not be
    // readable by others. The old mask is put back right after the write; the local variable hides
    // the function's name, hence the leading colons.
    const mode_t umask = ::umask(022);
    // Opening a named pipe for writing blocks until a reader turns up, so a writer that opened the
    // target in place would hang in the NamedPipe row.
    EXPECT_TRUE(testsupport::returnsWithoutWaitingOnThePipe(target, [&] {
        written = replace(target, "new", {Durability::Replaced, Existing::Replace, 0644}, &error);
    }));
    ::umask(umask);
    EXPECT_TRUE(written) << error.toStdString();

    EXPECT_EQ(readFile(victim), QByteArray("precious"));
    const QFileInfo info(target);
    // isFile() follows links and would be true for a link to the victim, so the link itself has to
    // be ruled out separately.
    EXPECT_FALSE(info.isSymLink());
    EXPECT_TRUE(info.isFile());
    EXPECT_EQ(readFile(target), QByteArray("new"));
    EXPECT_TRUE(info.permissions() & QFile::ReadOther) << "the desktop's entries are readable by all";
    EXPECT_EQ(strayEntries({QStringLiteral("victim"), QStringLiteral("entry.desktop")}), QStringList())
        << "the dangling link's target is never created, no temporary file remains";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SnapshotWriterReplaceTest,
    ::testing::Values(
        ReplacedTarget{"Nothing", [](const QString &, const QString &) {}},
        ReplacedTarget{"RegularFile", [](const QString &target, const QString &) { writeRaw(target, "old"); }},
        ReplacedTarget{"SymlinkToFile", [](const QString &target, const QString &victim) { QFile::link(victim, target); }},
        ReplacedTarget{"DanglingSymlink",
                       [](const QString &target, const QString &victim) {
                           // The missing name lies in the same folder, so a file created through
                           // the link would show up among the stray entries.
                           QFile::link(victim + QStringLiteral("-created-through-link"), target);
                       }},
        ReplacedTarget{"NamedPipe", [](const QString &target, const QString &) { testsupport::makeNamedPipe(target); }}),
    [](const auto &info) { return std::string(info.param.rowName); });

TEST_F(SnapshotWriterTest, ReplacingAFolderFailsWithTheReasonAndLeavesItAsItWas)
{
    const QString target = path(QStringLiteral("entry.desktop"));
    // The folder gets a subfolder so that the later check can tell an untouched folder from one
    // that was emptied or made anew.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inside")));
    using namespace SnapshotWriter;
    QString error;
    // A regular file can't be renamed over a folder, so even Existing::Replace has to fail here
    // and report why.
    EXPECT_FALSE(replace(target, "new", {Durability::Replaced, Existing::Replace, 0644}, &error));
    // Compares just the start of the message, up to and including the path, and leaves the rest
    // open.
    EXPECT_TRUE(error.startsWith(QStringLiteral("rename failed for ") + target)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/inside")).isDir());
    EXPECT_EQ(strayEntries({QStringLiteral("entry.desktop")}), QStringList()) << "no temporary file remains";
}

TEST_F(SnapshotWriterTest, AReaderPollingDuringRewritesOnlySeesCompleteFiles)
{
    // Two snapshots of different sizes, large enough that a torn or truncated
    // file would show.
    QJsonArray padding;
    // 4000 entries make the large snapshot about 51 kB, against 22 bytes for the small one.
    for (int i = 0; i < 4000; ++i)
        padding.append(QStringLiteral("entry-%1").arg(i));
    const QJsonObject small{{QStringLiteral("generation"), QStringLiteral("small")}};
    const QJsonObject large{{QStringLiteral("generation"), QStringLiteral("large")}, {QStringLiteral("padding"), padding}};
    // The expected bytes come from the same compact format that the writer produces, so the reader
    // can compare whole files byte by byte.
    const QByteArray smallBytes = QJsonDocument(small).toJson(QJsonDocument::Compact);
    const QByteArray largeBytes = QJsonDocument(large).toJson(QJsonDocument::Compact);

    const QString target = path(QStringLiteral("snapshot.json"));
    // The file must exist before the reader starts, because readFile returns nothing for a missing
    // file and that would count as incomplete.
    ASSERT_TRUE(SnapshotWriter::write(target, small));

    std::atomic<bool> readerStarted{false};
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> incomplete{0};
    std::thread reader([&] {
        readerStarted = true;
        // Polls until told to stop, then once more.
        bool last = false;
        while (!last) {
            // Loaded before the read, so the last pass begins after the final rewrite has
            // finished.
            last = stop.load();
            const QByteArray bytes = readFile(target);
            if (bytes != smallBytes && bytes != largeBytes)
                ++incomplete;
            ++reads;
        }
    });
    // Without this wait the rewrites could be over before the reader has run at all.
    while (!readerStarted) {
        std::this_thread::yield();
    }

    constexpr int rewrites = 300;
    // Failures are counted rather than asserted: a fatal assertion would return while the thread
    // is still joinable, and destroying it then ends the process.
    int failedWrites = 0;
    for (int i = 0; i < rewrites; ++i) {
        // Half the writes do not wait for the disk: readers see whole files either way.
        const auto durability = i % 4 < 2 ? SnapshotWriter::Durability::Flushed : SnapshotWriter::Durability::Replaced;
        // The two patterns interlock so that each size is written both ways: i = 0 is large and
        // flushed, 1 small and flushed, 2 large and replaced, 3 small and replaced. The last
        // round, i = 299, is odd and leaves the small snapshot, which the check after the join
        // relies on.
        if (!SnapshotWriter::write(target, i % 2 ? small : large, durability))
            ++failedWrites;
    }
    stop = true;
    reader.join();

    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(incomplete.load(), 0) << "of " << reads.load() << " reads";
    // The final pass alone gives one read, so more than one shows that the reader also polled
    // before it saw the stop.
    EXPECT_GT(reads.load(), 1);
    EXPECT_EQ(readFile(target), smallBytes);
    EXPECT_EQ(strayEntries({QStringLiteral("snapshot.json")}), QStringList());
}

TEST_F(SnapshotWriterTest, BackgroundWritesLandInOrderTheNewestLastAndARefusedOneIsLoggedAndSkipped)
{
    const QString first = path(QStringLiteral("first.json"));
    const QString second = path(QStringLiteral("second.json"));
    const QString victim = path(QStringLiteral("victim"));
    const QString link = path(QStringLiteral("link.json"));
    ASSERT_TRUE(writeRaw(victim, "precious"));
    ASSERT_TRUE(QFile::link(victim, link));
    CaptureLogSink::Installed log;

    // Alternates between two files and slips a refused target in halfway, so that 149 more rounds
    // follow it. Both files reaching 299 shows that the refusal did not stall the queue.
    for (int i = 0; i < 300; ++i) {
        SnapshotWriter::writeInBackground(first, QByteArray::number(i), SnapshotWriter::Durability::Replaced);
        SnapshotWriter::writeInBackground(second, QJsonObject{{QStringLiteral("n"), i}},
                                          SnapshotWriter::Durability::Replaced);
        if (i == 150)
            SnapshotWriter::writeInBackground(link, QByteArray("through the link"));
    }
    // The files may be read only after this returns true, since the writes are merely queued until
    // then.
    ASSERT_TRUE(SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20)));

    // Each write carries its own number, so 299 shows that no older write landed after the newest.
    // It doesn't show that each number reached the disk.
    EXPECT_EQ(readFile(first), QByteArray("299"));
    EXPECT_EQ(readFile(second), QByteArray(R"({"n":299})"));
    EXPECT_EQ(readFile(victim), QByteArray("precious"));
    // The link must survive as a link: a refused target is neither written through nor replaced.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(log->messages(LogLevel::Error).isEmpty()) << "the refused write is logged";
    EXPECT_EQ(strayEntries({QStringLiteral("first.json"), QStringLiteral("second.json"), QStringLiteral("victim"),
                            QStringLiteral("link.json")}),
              QStringList());

    // Nothing queued: the wait ends at once, and later writes still land.
    EXPECT_TRUE(SnapshotWriter::finishBackgroundWrites(std::chrono::milliseconds(0)));
    SnapshotWriter::writeInBackground(first, QByteArray("again"));
    ASSERT_TRUE(SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20)));
    EXPECT_EQ(readFile(first), QByteArray("again"));
}

} // namespace
