#include "FerrickClipboard/ClipboardCaptureService.h"

#include "CaptureTestSupport.h"
#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "Platform/database/DatabaseQueue.h"
#include "FerrickClipboard/GeneralPasteboardContentReader.h"
#include "FerrickClipboard/IgnoreListStore.h"
#include "FerrickClipboard/PasteboardObserver.h"
#include "FerrickClipboard/PasteboardReadGate.h"
#include "FerrickClipboard/PasteboardTypeTable.h"
#include "FerrickClipboard/PasteboardWriterIdentifying.h"
#include "FerrickClipboard/PrivacyFilter.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/FakeApplicationDirectory.h"
#include "Platform/fake/FakePasteboard.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include "FerrickClipboard/ImageThumbnailer.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

using namespace ferrick;
using namespace ferrick::clipboard;
using clipboard::testsupport::FixedAccess;
using clipboard::testsupport::settle;
using clipboard::testsupport::textCopy;
using platform::PasteboardReadStatus;

namespace {

class ListedWriters final : public PasteboardWriterIdentifying
{
public:
    QStringList next;
    int calls = 0;
    QStringList writerCandidateBundleIDs() override
    {
        ++calls;
        return std::exchange(next, {});
    }
};

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ClipboardCaptureServiceTest : public ::testing::Test
{
protected:
    ClipboardCaptureServiceTest()
    {
        applications.addProcess(501, {QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC")});
        applications.addProcess(502, {QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")});
    }

    ClipboardCaptureService &service()
    {
        if (!m_service) {
            m_service = std::make_unique<ClipboardCaptureService>(ClipboardCaptureService::Dependencies{
                reader, store, defaults, queue, access, gate, [this] { return front; }, &ignoreList, &writers,
                &changeCount, judgeText, fileThumbnail});
        }
        return *m_service;
    }

    /// One observed change, run to the end of its capture loop.
    void capture()
    {
        bool done = false;
        service().handlePasteboardChange([&done] { done = true; });
        ASSERT_TRUE(settle(queue, [&] { return done; })) << "the capture loop did not finish";
    }

    std::vector<ClipboardItem> rows() const { return store.queryLast(100); }
    /// The stored item of a kind (rows made within one clock tick have no order).
    std::optional<ClipboardItem> rowOf(ClipboardItemKind kind, qint64 byteSize = -1) const
    {
        for (const auto &item : rows()) {
            if (item.kind == kind && (byteSize < 0 || item.byteSize == byteSize))
                return item;
        }
        return std::nullopt;
    }
    void destroyService() { m_service.reset(); }

    platform::CaptureLogSink::Installed log;
    platform::FakePasteboard pasteboard;
    platform::FakeApplicationDirectory applications;
    platform::MemoryDefaultsStore defaults;
    platform::ManualClock clock{1'700'000'000};
    platform::ManualMainQueue queue{clock};
    std::shared_ptr<ClipboardDatabase> database = ClipboardDatabase::inMemoryForTesting();
    ClipboardHistoryStore store{database};
    std::shared_ptr<GeneralPasteboardContentReader> reader =
        std::make_shared<GeneralPasteboardContentReader>(pasteboard, &applications);
    GeneralPasteboardChangeCountProvider changeCount{pasteboard};
    FixedAccess access;
    PasteboardReadGate gate;
    IgnoreListStore ignoreList{defaults};
    ListedWriters writers;
    FrontmostApplication front{QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")};
    /// The privacy text test the service runs; unset: the real one.
    std::function<bool(const QString &)> judgeText;
    /// The copied file's thumbnail maker; unset: the real one.
    std::function<std::optional<QByteArray>(const QString &, double)> fileThumbnail;

private:
    std::unique_ptr<ClipboardCaptureService> m_service;
};

TEST_F(ClipboardCaptureServiceTest, ATextCopyIsStoredWithTheFrontApplicationAsItsSource)
{
    pasteboard.copy(textCopy(QStringLiteral("hello")), 502);
    capture();
    const auto items = rows();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].preview, QStringLiteral("hello"));
    EXPECT_EQ(items[0].kind, ClipboardItemKind::Text);
    EXPECT_EQ(items[0].sourceBundleID, QStringLiteral("org.gnome.TextEditor"));
    EXPECT_EQ(items[0].sourceAppName, QStringLiteral("Text Editor"));
    EXPECT_EQ(gate.acquisitions(), 1);
    EXPECT_EQ(writers.calls, 1);
}

TEST_F(ClipboardCaptureServiceTest, TheRowIsWrittenOnTheDatabaseThreadAndTheLoopEndsOnceItIsStored)
{
    // The database is busy (a slow disk, another long write) until the main thread lets it go.
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();
    std::atomic<bool> busy{false};
    database->queue().writeInBackground(
        [held, &busy](platform::DatabaseConnection &) {
            busy = true;
            // Bounded, so a write made on the main thread shows as a failure, not a hang.
            held.wait_for(std::chrono::seconds(10));
        },
        {});
    pasteboard.copy(textCopy(QStringLiteral("while busy")), 502);
    bool done = false;
    service().handlePasteboardChange([&done] { done = true; });
    // The copy is judged on the main thread (the writer candidates are asked
    // for) without waiting for the database.
    ASSERT_TRUE(settle(queue, [&] { return busy && writers.calls == 1; }));
    EXPECT_FALSE(done) << "the loop ended before the row was stored";
    release.set_value();
    ASSERT_TRUE(settle(queue, [&] { return done; }));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].preview, QStringLiteral("while busy"));
}

TEST_F(ClipboardCaptureServiceTest, AFailedWriteIsLoggedAndTheNextCopyIsStillRead)
{
    database->queue().write(
        [](platform::DatabaseConnection &db) { db.execute(QStringLiteral("ALTER TABLE clipboard_items RENAME TO gone")); });
    pasteboard.copy(textCopy(QStringLiteral("lost")), 502);
    capture();
    EXPECT_TRUE(log->contains(platform::LogLevel::Error, QStringLiteral("store.insert failed")));
    database->queue().write(
        [](platform::DatabaseConnection &db) { db.execute(QStringLiteral("ALTER TABLE gone RENAME TO clipboard_items")); });
    pasteboard.copy(textCopy(QStringLiteral("kept")), 502);
    capture();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].preview, QStringLiteral("kept"));
}

TEST_F(ClipboardCaptureServiceTest, ChangesDuringAReadCollapseIntoOneMoreReadAndEveryCompletionRunsOnce)
{
    pasteboard.copy(textCopy(QStringLiteral("first")));
    pasteboard.holdReads();
    int completions = 0;
    service().handlePasteboardChange([&] { ++completions; });
    pasteboard.waitUntilReadHeld();
    for (int i = 0; i < 10; ++i) {
        pasteboard.copy(textCopy(QStringLiteral("copy %1").arg(i)));
        service().handlePasteboardChange([&] { ++completions; });
    }
    EXPECT_EQ(completions, 10) << "calls made while a read runs complete at once";
    pasteboard.releaseReads();
    ASSERT_TRUE(settle(queue, [&] { return completions == 11; }));
    EXPECT_EQ(gate.acquisitions(), 2) << "exactly one further read";
    const auto items = rows();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].preview, QStringLiteral("copy 9")) << "the extra read sees the latest copy";
}

TEST_F(ClipboardCaptureServiceTest, NothingIsReadWhilePausedSuppressedOrWhenReadingWouldAsk)
{
    pasteboard.copy(textCopy(QStringLiteral("x")));
    service().setPaused(true);
    capture();
    service().setPaused(false);
    service().setCaptureSuppressed(true);
    capture();
    service().setCaptureSuppressed(false);
    access.state = PasteboardAccessState::Asks;
    capture();
    EXPECT_EQ(service().pasteboardAccess(), PasteboardAccessState::Asks);
    EXPECT_TRUE(pasteboard.requestedTypes().isEmpty());
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(defaults.boolValue(ClipboardCaptureService::pausedKey()), false);
    EXPECT_TRUE(log->contains(platform::LogLevel::Notice, QStringLiteral("capture resumed")));
}

TEST_F(ClipboardCaptureServiceTest, OwnWriteIsDroppedOnceAndTheSameTextCopiedAgainIsRecorded)
{
    service().suppressOnce(QStringLiteral("mine"));
    pasteboard.write(textCopy(QStringLiteral("mine")));
    capture();
    EXPECT_TRUE(rows().empty());
    pasteboard.copy(textCopy(QStringLiteral("mine")));
    capture();
    EXPECT_EQ(rows().size(), 1u);
}

// A picture Ondrel puts back on the clipboard itself (its hash worked out
// with the rest of the copy on the read queue) is dropped once; another
// picture is not taken for it, and the same picture copied again is a row.
TEST_F(ClipboardCaptureServiceTest, OwnPictureIsDroppedOnceAndAnotherPictureIsRecorded)
{
    const QByteArray mine = pngOf(40, 20);
    service().suppressOnceImageData(mine);
    pasteboard.write({{QStringLiteral("image/png"), mine}});
    capture();
    EXPECT_EQ(service().lastImageOutcome(), QStringLiteral("suppressed-echo"));
    EXPECT_TRUE(rows().empty());
    pasteboard.copy({{QStringLiteral("image/png"), mine}});
    capture();
    EXPECT_EQ(rows().size(), 1u);

    service().suppressOnceImageData(mine);
    pasteboard.copy({{QStringLiteral("image/png"), pngOf(41, 20)}});
    capture();
    EXPECT_EQ(service().lastImageOutcome(), QStringLiteral("captured"));
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(ClipboardCaptureServiceTest, AnArmedSlotDoesNotOutliveTheChangeItWasArmedFor)
{
    // Armed for a write that never came: once a later change has been seen,
    // the person's own copy of that text is recorded.
    service().suppressOnce(QStringLiteral("token"));
    pasteboard.copy(textCopy(QStringLiteral("other")));
    pasteboard.copy(textCopy(QStringLiteral("token")));
    capture();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].preview, QStringLiteral("token"));
}

TEST_F(ClipboardCaptureServiceTest, AnotherTextDoesNotConsumeTheSlotArmedForTheNextWrite)
{
    service().suppressOnce(QStringLiteral("mine"));
    pasteboard.copy(textCopy(QStringLiteral("theirs"))); // read at the count the write was expected at
    capture();
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(ClipboardCaptureServiceTest, PrivateCopiesAreNotStored)
{
    struct Case {
        const char *name;
        std::vector<platform::PasteboardRepresentation> item;
        qint64 ownerPid;
    };
    const std::vector<Case> cases{
        {"concealed marker", {{QStringLiteral("UTF8_STRING"), "a"}, {PrivacyFilter::concealedPasteboardType(), {}}}, -1},
        {"KDE secret hint", {{QStringLiteral("UTF8_STRING"), "a"}, {QStringLiteral("x-kde-passwordManagerHint"), "secret"}}, -1},
        {"password manager owns the clipboard", textCopy(QStringLiteral("plain words")), 501},
        {"secret-looking text", textCopy(QStringLiteral("ghp_aB3dE5fG7hI9jK1lM3nO5pQ7rS9tU1vW3xY5")), -1},
    };
    for (const Case &c : cases) {
        pasteboard.copy(c.item, c.ownerPid);
        capture();
        EXPECT_TRUE(rows().empty()) << c.name;
    }
}

TEST_F(ClipboardCaptureServiceTest, APhoneLinksCopyIsRecordedOnlyWhileTheSwitchIsOn)
{
    applications.addProcess(503, {QStringLiteral("org.kde.kdeconnect.daemon"), QStringLiteral("KDE Connect")});
    applications.addProgramNames(503, {QStringLiteral("kdeconnectd")});
    applications.addProgramNames(502, {QStringLiteral("gnome-text-editor")});
    struct Case {
        const char *name;
        qint64 ownerPid;
        std::optional<bool> storedSwitch;
        bool recorded;
    };
    const std::vector<Case> cases{
        {"phone link, switch never set", 503, std::nullopt, true},
        {"phone link, switch on", 503, true, true},
        {"phone link, switch off", 503, false, false},
        {"ordinary program, switch off", 502, false, true},
        {"ordinary program, switch on", 502, true, true},
    };
    for (const Case &c : cases) {
        defaults.removeValue(ClipboardCaptureService::recordUniversalClipboardKey());
        if (c.storedSwitch)
            defaults.setValue(ClipboardCaptureService::recordUniversalClipboardKey(), *c.storedSwitch);
        destroyService();
        store.clear();
        pasteboard.copy(textCopy(QString::fromLatin1(c.name)), c.ownerPid);
        capture();
        EXPECT_EQ(rows().size(), c.recorded ? 1u : 0u) << c.name;
    }
    // The switch takes effect on the running service at once, and is stored.
    store.clear();
    service().setRecordsUniversalClipboard(false);
    EXPECT_EQ(defaults.boolValue(ClipboardCaptureService::recordUniversalClipboardKey()), std::optional<bool>(false));
    EXPECT_TRUE(log->contains(platform::LogLevel::Notice, QStringLiteral("Phone clipboard recording disabled by the user")));
    pasteboard.copy(textCopy(QStringLiteral("dropped")), 503);
    capture();
    EXPECT_TRUE(rows().empty());
    service().setRecordsUniversalClipboard(true);
    EXPECT_TRUE(log->contains(platform::LogLevel::Notice, QStringLiteral("Phone clipboard recording enabled by the user")));
    pasteboard.copy(textCopy(QStringLiteral("kept")), 503);
    capture();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].preview, QStringLiteral("kept"));
}

// A phone link's helper may hand over its copy and exit at once: the copy is
// still known as the phone's once the helper is gone.
TEST_F(ClipboardCaptureServiceTest, APhoneLinkThatExitsDuringTheReadIsStillNamedAsOne)
{
    applications.addProcess(503, {QStringLiteral("org.kde.kdeconnect.daemon"), QStringLiteral("KDE Connect")});
    applications.addProgramNames(503, {QStringLiteral("kdeconnectd")});
    defaults.setValue(ClipboardCaptureService::recordUniversalClipboardKey(), false);
    pasteboard.holdReads();
    pasteboard.copy(textCopy(QStringLiteral("handed over")), 503);
    bool done = false;
    service().handlePasteboardChange([&done] { done = true; });
    pasteboard.waitUntilReadHeld();
    applications.endProcess(503);
    pasteboard.releaseReads();
    ASSERT_TRUE(settle(queue, [&] { return done; })) << "the capture loop did not finish";
    EXPECT_TRUE(rows().empty());
}

TEST_F(ClipboardCaptureServiceTest, ASecretHintStopsTheReadBeforeTheText)
{
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), "pw"}, {QStringLiteral("x-kde-passwordManagerHint"), "secret"}});
    capture();
    EXPECT_EQ(pasteboard.requestedTypes(),
              (QStringList{QStringLiteral("TARGETS"), QStringLiteral("x-kde-passwordManagerHint")}));
    EXPECT_TRUE(rows().empty());
}

TEST_F(ClipboardCaptureServiceTest, CopiesFromAnIgnoredApplicationAreNotStored)
{
    ignoreList.add(QStringLiteral("org.gnome.TextEditor"));
    pasteboard.copy(textCopy(QStringLiteral("hello")));
    capture();
    EXPECT_TRUE(rows().empty());
}

TEST_F(ClipboardCaptureServiceTest, AnOwnerThatNeverAnswersStoresNothingAndTheNextCopyIsCaptured)
{
    pasteboard.setReadStatus(QStringLiteral("UTF8_STRING"), PasteboardReadStatus::TimedOut);
    pasteboard.copy(textCopy(QStringLiteral("stuck")));
    capture();
    EXPECT_TRUE(rows().empty());
    pasteboard.setReadStatus(QStringLiteral("UTF8_STRING"), PasteboardReadStatus::Read);
    pasteboard.copy(textCopy(QStringLiteral("next")));
    capture();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].preview, QStringLiteral("next"));
}

TEST_F(ClipboardCaptureServiceTest, ImagesAreStoredOnlyWithoutTextAndWithinTheCap)
{
    int captured = 0;
    service().onImageCaptured = [&](const CapturedImage &image) {
        ++captured;
        EXPECT_EQ(image.sourceBundleID, QStringLiteral("org.gnome.TextEditor"));
    };
    const QByteArray png = pngOf(40, 20);
    pasteboard.copy({{QStringLiteral("image/png"), png}});
    capture();
    EXPECT_EQ(service().lastImageOutcome(), QStringLiteral("captured"));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].preview, QStringLiteral("Image 40×20"));
    EXPECT_EQ(captured, 1);

    pasteboard.copy({{QStringLiteral("image/png"), "not an image"}});
    capture();
    EXPECT_EQ(service().lastImageOutcome(), QStringLiteral("undecodable"));

    pasteboard.copy({{QStringLiteral("image/png"), QByteArray(ClipboardCaptureService::maxImageBytes + 1, 'x')}});
    capture();
    EXPECT_EQ(service().lastImageOutcome(), QStringLiteral("oversize"));

    pasteboard.copy({{QStringLiteral("UTF8_STRING"), "caption"}, {QStringLiteral("image/png"), png}});
    capture();
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_TRUE(rowOf(ClipboardItemKind::Text)) << "with text, the text is the copy";
    EXPECT_EQ(captured, 1);
}

TEST_F(ClipboardCaptureServiceTest, TextPayloadStartsAt1025Bytes)
{
    pasteboard.copy(textCopy(QString(1024, QLatin1Char('a'))));
    capture();
    pasteboard.copy(textCopy(QString(1025, QLatin1Char('b'))));
    capture();
    ASSERT_EQ(rows().size(), 2u);
    const auto whole = rowOf(ClipboardItemKind::Text, 1024);
    const auto longer = rowOf(ClipboardItemKind::Text, 1025);
    ASSERT_TRUE(whole && longer);
    EXPECT_EQ(store.payload(whole->id), std::nullopt);
    EXPECT_EQ(store.payload(longer->id)->size(), 1025);
}

/// What each kind of copy hands the privacy filter as its text.
struct JudgedCopyCase {
    const char *name;
    std::vector<platform::PasteboardRepresentation> item;
    QString privacyText;
};

void PrintTo(const JudgedCopyCase &c, std::ostream *out)
{
    *out << c.name;
}

class ClipboardCaptureServiceJudging : public ClipboardCaptureServiceTest,
                                       public ::testing::WithParamInterface<JudgedCopyCase>
{
};

TEST_P(ClipboardCaptureServiceJudging, ThePrivacyTextIsJudgedOffTheMainThreadOnce)
{
    // The test's thread drives the manual main queue: it is the main thread.
    const auto mainThread = std::this_thread::get_id();
    struct Judgement {
        QString text;
        std::thread::id thread;
    };
    std::mutex mutex;
    std::vector<Judgement> judged;
    judgeText = [&](const QString &text) {
        std::lock_guard guard(mutex);
        judged.push_back({text, std::this_thread::get_id()});
        return false;
    };
    pasteboard.copy(GetParam().item);
    capture();
    ASSERT_EQ(judged.size(), 1u);
    EXPECT_EQ(judged[0].text, GetParam().privacyText);
    EXPECT_NE(judged[0].thread, mainThread);
    EXPECT_EQ(rows().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ClipboardCaptureServiceJudging,
    ::testing::Values(
        JudgedCopyCase{"Text", textCopy(QStringLiteral("plain words")), QStringLiteral("plain words")},
        JudgedCopyCase{"Html", {{QStringLiteral("text/html"), "<p>Para</p>"}}, QStringLiteral("Para")},
        JudgedCopyCase{"RtfWithHtml",
                       {{QStringLiteral("text/rtf"), "{\\rtf1\\ansi Bold}"},
                        {QStringLiteral("text/html"), "<b>Bold</b>"},
                        {QStringLiteral("UTF8_STRING"), "Bold"}},
                       QStringLiteral("Bold")},
        JudgedCopyCase{"Files",
                       PasteboardTypeTable::fileRepresentations(
                           {QUrl::fromLocalFile(QStringLiteral("/etc/hostname")),
                            QUrl::fromLocalFile(QStringLiteral("/etc/hosts"))}),
                       QStringLiteral("hostname, hosts")}),
    [](const ::testing::TestParamInfo<JudgedCopyCase> &info) { return std::string(info.param.name); });

TEST_F(ClipboardCaptureServiceTest, ATextOverThePayloadCapIsKeptAsItsPreviewOrDroppedWhenItIsASecret)
{
    // One byte over the payload cap: only the preview and the size are kept.
    const qsizetype overCap = ClipboardCaptureService::maxRichBytes + 1;
    const QString large = QStringLiteral("the quick brown fox ").repeated(overCap / 20 + 1).left(overCap);
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), large.toUtf8()}});
    capture();
    ASSERT_EQ(rows().size(), 1u);
    const ClipboardItem row = rows()[0];
    EXPECT_EQ(row.byteSize, overCap);
    EXPECT_EQ(row.preview, large.left(ClipboardItem::previewByteLimit));
    EXPECT_EQ(store.payload(row.id), std::nullopt);
    EXPECT_TRUE(log->contains(platform::LogLevel::Error, QStringLiteral("exceeds the store cap")));

    // A vendor token's prefix at the start and its digit at the very end: the
    // whole-text test still sees it.
    const QString token = QStringLiteral("sk-") + QString(overCap, QLatin1Char('a')) + QLatin1Char('7');
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), token.toUtf8()}});
    capture();
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(ClipboardCaptureServiceTest, FilesRtfWithHtmlAndHtmlAloneTakeTheirKinds)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    const QList<QUrl> urls{QUrl::fromLocalFile(file.fileName())};
    auto fileCopy = PasteboardTypeTable::fileRepresentations(urls);
    fileCopy.push_back({QStringLiteral("UTF8_STRING"), "notes.txt"});
    pasteboard.copy(fileCopy);
    capture();
    pasteboard.copy({{QStringLiteral("text/rtf"), "{\\rtf1\\ansi Bold}"}, {QStringLiteral("text/html"), "<b>Bold</b>"}});
    capture();
    pasteboard.copy({{QStringLiteral("text/html"), "<p>Para</p>"}});
    capture();
    ASSERT_EQ(rows().size(), 3u);
    const auto files = rowOf(ClipboardItemKind::FileURL);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->preview, QStringLiteral("notes.txt"));
    EXPECT_TRUE(rowOf(ClipboardItemKind::Multi));
    const auto html = rowOf(ClipboardItemKind::Html);
    ASSERT_TRUE(html);
    EXPECT_EQ(html->preview, QStringLiteral("Para"));
}

// A picture copied as a file may be tens of megabytes: its thumbnail, like a
// copied picture's, is decoded on the read queue, never on the main thread.
TEST_F(ClipboardCaptureServiceTest, APictureFilesThumbnailIsMadeOffTheMainThread)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("photo.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngOf(400, 300));
    file.close();
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> madeOnMain{0};
    std::atomic<int> made{0};
    fileThumbnail = [&](const QString &path, double maxDimension) {
        ++made;
        madeOnMain += std::this_thread::get_id() == mainThread;
        return FileIconThumbnailer::thumbnail(path, maxDimension);
    };
    pasteboard.copy(PasteboardTypeTable::fileRepresentations({QUrl::fromLocalFile(file.fileName())}));
    capture();
    const auto row = rowOf(ClipboardItemKind::FileURL);
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->thumbnailBlob);
    EXPECT_EQ(QImage::fromData(*row->thumbnailBlob).size(), QSize(160, 120));
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(madeOnMain.load(), 0);

    // A copied picture's size and thumbnail are decoded the same way: the
    // stored row has them, with the main thread only storing it.
    pasteboard.copy({{QStringLiteral("image/png"), pngOf(800, 200)}});
    capture();
    const auto picture = rowOf(ClipboardItemKind::Image);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->thumbnailBlob);
    EXPECT_EQ(QImage::fromData(*picture->thumbnailBlob).size(), QSize(160, 40));
}

TEST_F(ClipboardCaptureServiceTest, WriteBackOfFilesInAnotherOrderIsStillAnEcho)
{
    QTemporaryDir dir;
    QList<QUrl> urls;
    for (const char *name : {"a.txt", "b.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        urls.append(QUrl::fromLocalFile(f.fileName()));
    }
    service().writeBack(urls, pasteboard);
    capture();
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(ClipboardCaptureService::fileKey(urls), ClipboardCaptureService::fileKey({urls[1], urls[0]}));
}

TEST_F(ClipboardCaptureServiceTest, AReadFinishingAfterTheServiceIsGoneStoresNothing)
{
    pasteboard.copy(textCopy(QStringLiteral("late")));
    pasteboard.holdReads();
    service().handlePasteboardChange();
    pasteboard.waitUntilReadHeld();
    std::thread release([this] { pasteboard.releaseReads(); });
    destroyService();
    release.join();
    queue.runPending();
    EXPECT_TRUE(rows().empty());
}

} // namespace
