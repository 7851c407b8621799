/*
 * Runs RecordingSpool on real files in a temporary folder and checks what it lists, mends, marks,
 * expires and deletes. The fixture hands the spool a settable clock and can lay down files of a
 * chosen length, header and age, so limits are met to the second. A recording passes through
 * begin(), append() and finish(), and pending() then lists what was kept, newest first. Further
 * cases cover a blocked or linked folder, lost writes noted in an extended attribute or a
 * companion file, and a recorder killed midway.
 */
#include "FerrickSTT/AudioFloatConverter.h"
#include "FerrickSTT/RecordingSpool.h"
#include "FerrickSTT/WavHeader.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/UnsupportedExtendedAttributes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace ferrick::stt;
using ferrick::platform::PosixExtendedAttributes;
using ferrick::platform::UnsupportedExtendedAttributes;

namespace {

// Files written during a test carry the real time: the spool clock starts there.
const double now0 = double(::time(nullptr));

// Reads four bytes with the lowest first, as WAV stores numbers: 24 7D 00 00 in hex is 32036. The
// step through uint8 keeps a byte of 0x80 or more from being sign-extended into the upper bits.
std::uint32_t u32At(const QByteArray &b, int at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8
        | std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

class RecordingSpoolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = dir.path() + "/Unfinished dictations";
        QDir().mkpath(folder);
        spool = makeSpool(std::make_shared<PosixExtendedAttributes>());
    }

    // The clock reads the fixture's now at each call and not a copy, so the spool must not outlive
    // the fixture.
    std::shared_ptr<RecordingSpool> makeSpool(std::shared_ptr<ferrick::platform::ExtendedAttributes> attributes)
    {
        return std::make_shared<RecordingSpool>(folder, [this] { return now; }, std::move(attributes));
    }

    // A spool file as a killed writer leaves it: a 0-frame header, then `frames`
    // frames (plus `extra` stray bytes), last written at `modified`.
    QString leaveFile(std::int64_t frames, double modified, int extra = 0, QByteArray header = {},
                      QUuid id = QUuid::createUuid())
    {
        // The spool recognizes its files by this exact shape: lower-case prefix, a UUID without
        // braces, and a lower-case extension.
        const QString path = folder + "/dictation-" + id.toString(QUuid::WithoutBraces).toUpper() + ".wav";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(header.isEmpty() ? WavHeader::bytes(0) : header);
        // A frame is one 16-bit sample, so 16000 frames take 32000 bytes and last one second.
        f.write(QByteArray(qsizetype(frames * 2 + extra), '\x01'));
        f.close();
        // Set after the close, because writing the data would move the time to the present again.
        setModified(path, modified);
        return path;
    }

    static void setModified(const QString &path, double seconds)
    {
        // The access time is left as it is, and the modification time is cut to whole seconds,
        // which is also all that modifiedOf() compares.
        struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }

    static double modifiedOf(const QString &path)
    {
        struct stat st{};
        ::stat(QFile::encodeName(path).constData(), &st);
        return double(st.st_mtim.tv_sec);
    }

    // 44 bytes is the complete canonical WAV header, so the size fields at offsets 4 and 40 lie
    // within it.
    static QByteArray headerOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.read(44) : QByteArray();
    }

    // Whether user attributes work depends on the file system behind the temporary folder, so this
    // tries one on a real file.
    static bool xattrsWork(const QString &folder)
    {
        const QByteArray probe = QFile::encodeName(folder + "/probe");
        // The temporary QFile closes at the end of the statement and leaves an empty file to set
        // the attribute on.
        QFile(folder + "/probe").open(QIODevice::WriteOnly);
        const bool ok = ::setxattr(probe.constData(), "user.probe", "1", 1, 0) == 0;
        QFile::remove(folder + "/probe");
        return ok;
    }

    // Members are destroyed in reverse order: the spool goes first, then the time its clock reads,
    // and the folder on disk last.
    QTemporaryDir dir;
    QString folder;
    double now = now0;
    std::shared_ptr<RecordingSpool> spool;
};

} // namespace

TEST_F(RecordingSpoolTest, ListingMendsTheHeaderOfAFileCutShortAndKeepsItsTime)
{
    const QString path = leaveFile(16000, now0 - 100);
    const auto list = spool->pending();
    ASSERT_EQ(list.size(), 1);
    // 16000 frames at 16000 per second.
    EXPECT_EQ(list[0].seconds, 1.0);
    EXPECT_EQ(list[0].recordedAt, now0 - 100);
    EXPECT_FALSE(list[0].isIncomplete);
    const QByteArray header = headerOf(path);
    // The RIFF size counts everything after its own field: 36 header bytes plus 32000 bytes of
    // audio. The data size at offset 40 is the audio alone.
    EXPECT_EQ(u32At(header, 4), 32036u);
    EXPECT_EQ(u32At(header, 40), 32000u);
    // Writing the header would normally make the file look new. Its time serves as the recording
    // time and decides its age, so a lost time would also put off its expiry.
    EXPECT_EQ(modifiedOf(path), now0 - 100);
}

struct ListingRow {
    const char *name;
    std::int64_t frames;
    int extra;
    bool canonical;
    // Seconds between the file's last write and the spool's clock.
    double age;
    bool listed;
    // Kept apart from listed because a file can be left out of the listing and still stay on disk.
    bool fileStays;
};
void PrintTo(const ListingRow &row, std::ostream *os) { *os << row.name; }

class RecordingSpoolListing : public RecordingSpoolTest, public testing::WithParamInterface<ListingRow> {};

TEST_P(RecordingSpoolListing, ListsOrDeletes)
{
    const ListingRow row = GetParam();
    QByteArray header;
    if (!row.canonical) {
        header = WavHeader::bytes(0);
        // Offset 22 is the low byte of the channel count.
        header[22] = 2; // two channels: another layout
    }
    // For canonical rows the header is still empty here, which makes leaveFile() write the usual
    // 0-frame one.
    const QString path = leaveFile(row.frames, now0 - row.age, row.extra, header);
    const auto list = spool->pending();
    ASSERT_EQ(list.size(), row.listed ? 1 : 0);
    if (row.listed)
        EXPECT_EQ(list[0].seconds, double(row.frames) / 16000);
    EXPECT_EQ(QFile::exists(path), row.fileStays);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RecordingSpoolListing,
    testing::Values(ListingRow{"HalfSecondListed", 8000, 0, true, 10, true, true},
                    ListingRow{"ShorterYoungKept", 7999, 0, true, 59, false, true},
                    ListingRow{"ShorterOldDeleted", 7999, 0, true, 60, false, false},
                    ListingRow{"OddByteNotCounted", 8000, 1, true, 10, true, true},
                    ListingRow{"OtherLayoutYoungKept", 16000, 0, false, 10, false, true},
                    ListingRow{"OtherLayoutOldDeleted", 16000, 0, false, 61, false, false},
                    ListingRow{"SevenDaysListed", 16000, 0, true, 604800, true, true},
                    ListingRow{"SevenDaysAndOneSecondDeleted", 16000, 0, true, 604801, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Every kept recording was announced as kept: one too many is listed, never
// deleted, and the log says how many there are.
TEST_F(RecordingSpoolTest, KeepsEveryRecordingNewestFirstAndLeavesForeignNamesAlone)
{
    ferrick::platform::CaptureLogSink::Installed logs;
    QStringList paths;
    // Times rise by one second per file, so paths[6] is the newest and has to come first in the
    // list.
    for (int i = 0; i < 7; ++i)
        paths << leaveFile(8000, now0 - 1000 + i);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // These names miss the pattern in different ways: no UUID, a capital D, an upper-case
    // extension, and an unrelated name.
    const QStringList foreign = {folder + "/dictation-not-a-uuid.wav", folder + "/Dictation-" + id + ".wav",
                                 folder + "/dictation-" + id + ".WAV", folder + "/notes.txt"};
    for (const QString &f : foreign) {
        QFile file(f);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(100, '\0'));
        file.close();
        // 700000 seconds is past the seven-day limit of 604800, so a spool that took one of these
        // for its own would delete it.
        setModified(f, now0 - 700000);
    }
    // The link has a valid name and leads to a real recording; a count of 7 and not 8 shows that
    // links are not listed.
    QFile::link(paths[6], folder + "/dictation-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".wav");

    const auto list = spool->pending();
    ASSERT_EQ(list.size(), 7);
    EXPECT_EQ(list[0].path, paths[6]);
    EXPECT_EQ(list[6].path, paths[0]);
    for (const QString &p : paths)
        EXPECT_TRUE(QFile::exists(p)) << p.toStdString();
    for (const QString &f : foreign)
        EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    EXPECT_TRUE(logs->contains(ferrick::platform::LogLevel::Notice,
                               "7 kept recordings, more than the usual 5: each stays until it is recognized, "
                               "discarded or 7.0 days old"));
    // Said when the count changes, not at every listing.
    logs->clear();
    EXPECT_EQ(spool->pending().size(), 7);
    EXPECT_TRUE(logs->messages().isEmpty());
}

// A file where the spool folder belongs keeps every dictation from being kept:
// the cause is logged and handed on once, and stays readable until a
// recording can be kept again.
TEST_F(RecordingSpoolTest, AFileInPlaceOfTheFolderIsToldOnce)
{
    ferrick::platform::CaptureLogSink::Installed logs;
    // The folder must go first, since a file cannot be created under a name that a folder holds.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList told;
    spool->setCannotKeepHandler([&told](const QString &reason) { told << reason; });

    EXPECT_FALSE(spool->begin());
    EXPECT_FALSE(spool->begin());
    const QString reason = folder + " is not a folder";
    // begin() failed twice for the same reason, yet the handler ran once.
    EXPECT_EQ(told, QStringList{reason});
    EXPECT_EQ(spool->cannotKeepReason(), reason);
    EXPECT_EQ(logs->messages(ferrick::platform::LogLevel::Error),
              QStringList{"dictations run without a kept recording: " + reason});
    EXPECT_TRUE(spool->pending().isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isFile()) << "the file is left as it is";

    ASSERT_TRUE(QFile::remove(folder));
    // The folder no longer exists at this point, so begin() has to create it as well as clear the
    // stored reason.
    auto recording = spool->begin();
    ASSERT_TRUE(recording);
    EXPECT_EQ(spool->cannotKeepReason(), std::nullopt);
    recording->finish(SpoolDisposition::Delete);
}

TEST_F(RecordingSpoolTest, BeginWritesAnOwnerOnlyFileThatKeepOrDeleteEnds)
{
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The folder was just opened to 0755, so the check for 0700 shows that begin() tightens a
    // folder that already exists.
    auto recording = spool->begin();
    ASSERT_TRUE(recording);
    struct stat st{};
    ::stat(QFile::encodeName(folder).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::stat(QFile::encodeName(recording->path()).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_TRUE(recording->append(std::vector<float>(12000, 0.1f)));
    // Appending nothing succeeds and adds no frames; the size checked below counts only the 12000.
    EXPECT_TRUE(recording->append({}));
    // Active recordings are invisible to the listing.
    EXPECT_TRUE(spool->pending().isEmpty());
    recording->finish(SpoolDisposition::Keep);
    // The first finish() decides: this Delete comes too late, and the file is still read and
    // listed below.
    recording->finish(SpoolDisposition::Delete);
    EXPECT_FALSE(recording->append(std::vector<float>(10, 0.1f)));
    // 12000 frames of two bytes; the ten refused after the finish are not in it.
    EXPECT_EQ(u32At(headerOf(recording->path()), 40), 24000u);
    const auto list = spool->pending();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].seconds, 0.75);

    auto deleted = spool->begin();
    ASSERT_TRUE(deleted);
    // At 0.75 seconds this is long enough to be listed, so its removal comes from Delete and not
    // from being too short.
    deleted->append(std::vector<float>(12000, 0.1f));
    deleted->finish(SpoolDisposition::Delete);
    EXPECT_FALSE(QFile::exists(deleted->path()));

    spool->discard(list[0].id);
    EXPECT_FALSE(QFile::exists(list[0].path));
    // An id that matches no file only has to be accepted; nothing is checked afterwards.
    spool->discard(QUuid::createUuid());
}

TEST_F(RecordingSpoolTest, BeginExpiresOldFilesAndRefusesAFolderLink)
{
    ferrick::platform::CaptureLogSink::Installed logs;
    // One second past seven days. No listing is asked for before the check, so it is begin() that
    // removes the file.
    const QString old = leaveFile(8000, now0 - 604801);
    auto recording = spool->begin();
    ASSERT_TRUE(recording);
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(logs->contains(ferrick::platform::LogLevel::Notice,
                               "deleted the kept recording " + QFileInfo(old).fileName() + ": it is 7.0 days old"));
    recording->finish(SpoolDisposition::Delete);

    // The link's target is a real, writable folder, which leaves the link itself as the reason for
    // the refusal.
    QTemporaryDir elsewhere;
    const QString linked = dir.path() + "/linked";
    QFile::link(elsewhere.path(), linked);
    auto viaLink = std::make_shared<RecordingSpool>(linked, [] { return now0; },
                                                    std::make_shared<PosixExtendedAttributes>());
    EXPECT_FALSE(viaLink->begin());
}

TEST_F(RecordingSpoolTest, ALostWriteIsMarkedIncomplete)
{
    if (!xattrsWork(folder))
        GTEST_SKIP() << "this file system keeps no user attributes; the companion-file case covers the fallback";
    // The hook receives the index of the append() call, counted from 0, and returns true to make
    // that write fail; index 2 is the third call.
    spool->setWriteFailureForTesting([](std::int64_t index) { return index == 2; });
    auto recording = spool->begin();
    ASSERT_TRUE(recording);
    // Each piece has its own level, 0.1 to 0.4, so the audio read back shows which one is missing.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(recording->append(std::vector<float>(4000, 0.1f * float(i + 1))), i != 2);
    EXPECT_TRUE(recording->isIncomplete());
    // Only frames that were written count: three pieces of 4000.
    EXPECT_EQ(recording->frameCount(), 12000);
    recording->finish(SpoolDisposition::Keep);
    char value[4] = {};
    // getxattr() returns the length of the value, so 1 together with the check below means exactly
    // the single character "1".
    EXPECT_EQ(::getxattr(QFile::encodeName(recording->path()).constData(), "user.app.ferrick.recording-incomplete",
                         value, sizeof value),
              1);
    EXPECT_EQ(value[0], '1');
    const auto list = spool->pending();
    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(list[0].isIncomplete);
    // The kept audio lacks exactly the third call's piece.
    const std::vector<float> back = AudioFloatConverter::floatsFromWav(list[0].path);
    // Checked with ASSERT because the next line indexes into the samples.
    ASSERT_EQ(back.size(), 12000u);
    // Frame 8000 starts the third surviving piece. It holds 0.4 because the 0.3 piece was lost,
    // and the tolerance allows for rounding to 16 bits.
    EXPECT_NEAR(back[8000], 0.4f, 1e-3);
}

TEST_F(RecordingSpoolTest, OtherMarkerValuesDoNotCount)
{
    if (!xattrsWork(folder))
        GTEST_SKIP() << "this file system keeps no user attributes";
    // "0" has the right length but the wrong character, and "11" starts correctly but is too long;
    // neither may mark a recording as incomplete.
    const QString a = leaveFile(8000, now0 - 10);
    const QString b = leaveFile(8000, now0 - 20);
    ::setxattr(QFile::encodeName(a).constData(), "user.app.ferrick.recording-incomplete", "0", 1, 0);
    ::setxattr(QFile::encodeName(b).constData(), "user.app.ferrick.recording-incomplete", "11", 2, 0);
    const auto list = spool->pending();
    ASSERT_EQ(list.size(), 2);
    EXPECT_FALSE(list[0].isIncomplete);
    EXPECT_FALSE(list[1].isIncomplete);
}

TEST_F(RecordingSpoolTest, WithoutAttributesTheMarkerLivesInACompanionFile)
{
    // Replaces the fixture's spool with one whose attribute store reports no support, so the
    // result does not depend on the file system.
    spool = makeSpool(std::make_shared<UnsupportedExtendedAttributes>());
    spool->setWriteFailureForTesting([](std::int64_t index) { return index == 0; });
    auto recording = spool->begin();
    ASSERT_TRUE(recording);
    EXPECT_FALSE(recording->append(std::vector<float>(100, 0.1f)));
    // 9000 frames last a little over half a second, enough for the recording to be listed after
    // the first piece was lost.
    EXPECT_TRUE(recording->append(std::vector<float>(9000, 0.1f)));
    recording->finish(SpoolDisposition::Keep);
    const QString companion = SpooledRecording::incompleteCompanionPath(recording->path());
    EXPECT_TRUE(QFile::exists(companion));
    const auto list = spool->pending();
    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(list[0].isIncomplete);
    // Discarding has to take the companion file along, or it would stay behind without its
    // recording.
    spool->discard(list[0].id);
    EXPECT_FALSE(QFile::exists(companion));
}

// A dictation process killed while recording leaves its spool file with a
// 0-frame header; the next run offers it with the audio written so far.
TEST_F(RecordingSpoolTest, ARecordingOfAKilledProcessIsRecovered)
{
    // The pipe tells the parent when both seconds of audio have been appended, so the kill cannot
    // come too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // The child builds a spool of its own, as a separate dictation process would, and does not
        // use the one copied from the parent.
        auto own = std::make_shared<RecordingSpool>(folder, [] { return now0; },
                                                    std::make_shared<PosixExtendedAttributes>());
        auto recording = own->begin();
        std::vector<float> second(16000);
        for (int i = 0; i < 16000; ++i)
            second[std::size_t(i)] = float(i % 100) / 200.0f;
        const bool ok = recording && recording->append(second) && recording->append(second);
        const char byte = ok ? '1' : '0';
        (void)::write(ready[1], &byte, 1);
        // The child never leaves this loop, so neither finish() nor a destructor runs and the file
        // stays as an abrupt end leaves it.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // The parent has closed its writing end, so if the child dies early the read returns 0 instead
    // of blocking.
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Checked only after the child has been killed and reaped, so a failed recording does not
    // leave a process behind.
    ASSERT_EQ(byte, '1');

    auto nextRun = std::make_shared<RecordingSpool>(folder, [] { return double(::time(nullptr)); },
                                                    std::make_shared<PosixExtendedAttributes>());
    const auto list = nextRun->pending();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].seconds, 2.0);
    // Read after pending(), which has by then mended the 0-frame header.
    const std::vector<float> audio = AudioFloatConverter::floatsFromWav(list[0].path);
    ASSERT_EQ(audio.size(), 32000u);
    // Sample 16099 lies in the second append at position 99, where the ramp gives 99 / 200 =
    // 0.495.
    EXPECT_NEAR(audio[16099], 99.0f / 200.0f, 1e-3);
}
