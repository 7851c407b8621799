/*
 * Checks the clipboard panel's model: which rows it lists, what it writes back to the clipboard,
 * and how it behaves while the history cannot be read. Built without a main queue, the model does
 * its work before each call returns, which keeps the first group of tests simple. Built with one,
 * it reads, writes and looks for files on workers, and its state changes only when the test runs
 * the posted answers. Those tests hold the database or the file search still, check that calls
 * return at once, then let go and wait for the result.
 */
#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardFilePayload.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/ClipboardPanelModel.h"
#include "FerrickClipboard/MultiRepresentationPayload.h"
#include "FerrickClipboard/RichRepUTI.h"

#include "PanelTestSupport.h"

#include "Platform/MainQueue.h"
#include "Platform/fake/CaptureLogSink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

using namespace ferrick::clipboard;
using ferrick::clipboard::testsupport::RecordingPanelWriter;

namespace {

using ferrick::clipboard::testsupport::Gate;
using ferrick::clipboard::testsupport::OtherProgramsLock;
using ferrick::clipboard::testsupport::WaitableMainQueue;

/// An in-place copy back's result: a model without a main queue answers before the call returns.
bool copied(ClipboardPanelModel &model, const QUuid &id)
{
    std::optional<bool> written;
    // Capturing a local by reference works only because the answer comes before the call returns;
    // models with workers need the shared state used further down.
    model.copyToPasteboard(id, [&](bool result) { written = result; });
    EXPECT_TRUE(written.has_value()) << "the copy back answered later";
    return written.value_or(false);
}

// The first helpers are public because the functions in the copy table call them from outside the
// class.
class ClipboardPanelModelTest : public ::testing::Test
{
public:
    // Fixes the time at 100, since the copy cases each have a single item and order plays no part.
    ClipboardItem addFor(const QString &preview, std::optional<QByteArray> payload, ClipboardItemKind kind,
                         std::optional<qint64> byteSize = {})
    {
        return add(preview, 100, false, std::move(payload), kind, byteSize);
    }
    QString file(const QString &name) { return makeFile(name); }
    QByteArray filesPayload(const QStringList &paths) { return filePayload(paths); }

protected:
    ClipboardItem add(const QString &preview, double createdAt, bool pinned = false,
                      std::optional<QByteArray> payload = {}, ClipboardItemKind kind = ClipboardItemKind::Text,
                      std::optional<qint64> byteSize = {})
    {
        // The size defaults to the length of the preview, which marks the text as complete. A
        // larger size without a payload describes a text of which only the start is left.
        ClipboardItem item{QUuid::createUuid(), kind, preview, byteSize.value_or(preview.toUtf8().size()), {}, {},
                           false, false, createdAt, {}};
        store.insert(item, payload);
        if (pinned) {
            // Pinning goes through the store after the insert, so the pin limit applies here as it
            // does to the panel. The local copy is then brought in line by hand.
            store.setPinned(true, item.id);
            item.isPinned = true;
        }
        return item;
    }

    QStringList shown() const
    {
        QStringList previews;
        for (const ClipboardRow &row : model.rows())
            previews.append(row.preview);
        return previews;
    }

    QString makeFile(const QString &name)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
        return path;
    }

    // The files must exist when this is called: building the payload drops missing ones and gives
    // nothing if none are left. Tests of lost files therefore delete them afterwards.
    QByteArray filePayload(const QStringList &paths)
    {
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        return ClipboardFilePayload::fromURLs(urls)->serialized();
    }

    QTemporaryDir files;
    std::shared_ptr<ClipboardDatabase> database = ClipboardDatabase::inMemoryForTesting();
    ClipboardHistoryStore store{database};
    RecordingPanelWriter writer;
    // Made without a main queue, so refreshes, pins and copies are finished when their calls
    // return.
    ClipboardPanelModel model{store, writer};
};

TEST_F(ClipboardPanelModelTest, ABlankQueryListsPinnedFirstThenNewest)
{
    add(QStringLiteral("old"), 100);
    add(QStringLiteral("pinned old"), 50, true);
    add(QStringLiteral("new"), 200);
    add(QStringLiteral("pinned new"), 150, true);
    // Spaces and a line break count as no query, so the full list is shown instead of a search.
    model.setQuery(QStringLiteral("  \n "));
    model.refresh();
    EXPECT_EQ(shown(), (QStringList{"pinned new", "pinned old", "new", "old"}));
}

TEST_F(ClipboardPanelModelTest, APinnedItemStaysListedBehindFiftyNewerCopies)
{
    const ClipboardItem pinned = add(QStringLiteral("keep me"), 1, true);
    for (int i = 0; i < 60; ++i)
        add(QStringLiteral("copy %1").arg(i), 100 + i);
    model.refresh();
    // The store keeps 50 of the 60 unpinned copies, and the pinned item comes on top of those. It
    // is the oldest of all, so a plain limit on the newest 50 would lose it.
    ASSERT_EQ(model.rows().size(), std::size_t(51));
    EXPECT_EQ(model.rows().front().id, pinned.id);
    EXPECT_EQ(model.rows()[1].preview, QStringLiteral("copy 59"));
    EXPECT_TRUE(copied(model, pinned.id));
}

TEST_F(ClipboardPanelModelTest, ASearchKeepsTheStoresOrderAndPinnedRowsInPlace)
{
    add(QStringLiteral("apple pie"), 100, true);
    add(QStringLiteral("apple apple tart"), 200);
    add(QStringLiteral("banana"), 300);
    // The spaces around the word are ignored: the result must equal the store's own search for
    // "apple". Pinned rows are not moved to the front here, as they are in the plain list.
    model.setQuery(QStringLiteral(" apple "));
    model.refresh();
    const auto expected = store.search(QStringLiteral("apple"), 50);
    ASSERT_EQ(model.rows().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(model.rows()[i].id, expected[i].id);
}

TEST_F(ClipboardPanelModelTest, EqualTimesAreOrderedByUuidText)
{
    // The item named a carries the later id and is passed first, so the expected order cannot come
    // from the input order.
    ClipboardItem a{QUuid::fromString(QStringLiteral("BBBBBBBB-0000-0000-0000-000000000000")), ClipboardItemKind::Text,
                    QStringLiteral("b"), 1, {}, {}, false, false, 10, {}};
    ClipboardItem b = a;
    b.id = QUuid::fromString(QStringLiteral("AAAAAAAA-0000-0000-0000-000000000000"));
    b.preview = QStringLiteral("a");
    const auto rows = ClipboardPanelModel::orderForDisplay({a, b}, true);
    EXPECT_EQ(rows[0].preview, QStringLiteral("a"));
    EXPECT_EQ(rows[1].preview, QStringLiteral("b"));
}

struct CopyCase {
    const char *name;
    // Called inside the running test, because it needs the store and the temporary folder of that
    // test's fixture.
    std::function<ClipboardItem(ClipboardPanelModelTest &)> make;
    bool result;
    // May hold $DIR for the temporary folder, whose path is not known when the table is built.
    QString written; ///< "" when nothing is written
};

void PrintTo(const CopyCase &row, std::ostream *out)
{
    *out << row.name;
}

class ClipboardPanelModelCopyTest : public ClipboardPanelModelTest, public ::testing::WithParamInterface<CopyCase>
{
};

TEST_P(ClipboardPanelModelCopyTest, CopiesBackByKind)
{
    const CopyCase &row = GetParam();
    const ClipboardItem item = row.make(*this);
    // Needed before the copy, as the model copies only rows it lists.
    model.refresh();
    EXPECT_EQ(copied(model, item.id), row.result);
    QString expected = row.written;
    expected.replace(QStringLiteral("$DIR"), files.path());
    if (expected.isEmpty())
        EXPECT_TRUE(writer.writes.empty());
    else
        EXPECT_EQ(writer.writes, std::vector<QString>{expected});
}

// The cases turn on what is stored. A text without payload is copied from its preview if the size
// says that this is the whole of it; with 5000 bytes recorded and 14 present nothing is written.
// Formatted text without payload is not replaced by its preview either.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ClipboardPanelModelCopyTest,
    ::testing::Values(
        CopyCase{"TextWithPayload",
                 [](auto &t) { return t.addFor(QStringLiteral("long…"), QByteArray("the whole text"), ClipboardItemKind::Text, 14); },
                 true, QStringLiteral("text:the whole text")},
        CopyCase{"ShortTextIsItsPreview",
                 [](auto &t) { return t.addFor(QStringLiteral("short"), std::nullopt, ClipboardItemKind::Text); }, true,
                 QStringLiteral("text:short")},
        CopyCase{"TextWhosePayloadIsMissingWritesNothing",
                 [](auto &t) { return t.addFor(QStringLiteral("only the start"), std::nullopt, ClipboardItemKind::Text, 5000); },
                 false, QString()},
        CopyCase{"Html",
                 [](auto &t) { return t.addFor(QStringLiteral("hi"), QByteArray("<b>hi</b>"), ClipboardItemKind::Html); },
                 true, QStringLiteral("rich:html:<b>hi</b>:hi")},
        CopyCase{"RichWithoutPayload",
                 [](auto &t) { return t.addFor(QStringLiteral("hi"), std::nullopt, ClipboardItemKind::Rtf); }, false,
                 QString()},
        CopyCase{"Image",
                 [](auto &t) { return t.addFor(QStringLiteral("Image 1×1"), QByteArray("\x01\x02", 2), ClipboardItemKind::Image); },
                 true, QStringLiteral("image:0102")},
        CopyCase{"MultiUndecodable",
                 [](auto &t) { return t.addFor(QStringLiteral("m"), QByteArray("junk"), ClipboardItemKind::Multi); },
                 false, QString()},
        CopyCase{"FilesOnlyThoseLeft",
                 [](auto &t) {
                     const QString kept = t.file(QStringLiteral("kept"));
                     const QString gone = t.file(QStringLiteral("gone"));
                     const auto item = t.addFor(QStringLiteral("kept, gone"), t.filesPayload({kept, gone}),
                                                ClipboardItemKind::FileURL);
                     // Removed only after the payload is stored, so the entry exists with a file
                     // that can no longer be found. The copy goes on with the one that is left.
                     QFile::remove(gone);
                     return item;
                 },
                 true, QStringLiteral("files:$DIR/kept")},
        CopyCase{"FilesAllGone",
                 [](auto &t) {
                     const QString gone = t.file(QStringLiteral("gone"));
                     const auto item = t.addFor(QStringLiteral("gone"), t.filesPayload({gone}), ClipboardItemKind::FileURL);
                     // With no file left there is nothing to write, and the copy reports failure.
                     QFile::remove(gone);
                     return item;
                 },
                 false, QString()}),
    [](const ::testing::TestParamInfo<CopyCase> &info) { return std::string(info.param.name); });

TEST_F(ClipboardPanelModelTest, AnIncompleteTextSaysSoUntilTheTabShowsAgain)
{
    const ClipboardItem item = add(QStringLiteral("only the start"), 100, false, std::nullopt, ClipboardItemKind::Text, 5000);
    model.refresh();
    EXPECT_FALSE(copied(model, item.id));
    // The refused copy leaves a notice behind, so the panel can say why nothing happened. It stays
    // until the notices are reset.
    EXPECT_TRUE(model.textIncomplete());
    model.resetTransientNotices();
    EXPECT_FALSE(model.textIncomplete());
}

TEST_F(ClipboardPanelModelTest, PayloadPasteSuppressionWritesThePreview)
{
    const ClipboardItem item = add(QStringLiteral("preview"), 100, false, QByteArray("the full text"),
                                   ClipboardItemKind::Text, 13);
    model.refresh();
    // While this is set, the preview is written in place of the stored content, even though the
    // full text is there.
    model.setPayloadPasteSuppressed(true);
    EXPECT_TRUE(copied(model, item.id));
    EXPECT_EQ(writer.writes, std::vector<QString>{QStringLiteral("text:preview")});
}

TEST_F(ClipboardPanelModelTest, AnItemTheSearchDoesNotListIsNotCopied)
{
    const ClipboardItem item = add(QStringLiteral("alpha"), 100);
    add(QStringLiteral("beta"), 200);
    model.setQuery(QStringLiteral("beta"));
    model.refresh();
    // The item is still in the store, but the search does not show it, and the model goes by its
    // rows.
    EXPECT_FALSE(copied(model, item.id));
    EXPECT_TRUE(writer.writes.empty());
}

TEST_F(ClipboardPanelModelTest, AFileRowTurnsUnavailableAndStaysSoUntilTheCacheEmpties)
{
    const QString path = makeFile(QStringLiteral("doc"));
    const ClipboardItem item = add(QStringLiteral("doc"), 100, false, filePayload({path}), ClipboardItemKind::FileURL);
    // The bookmarks find the file exactly while it is in place.
    int resolutions = 0;
    model.setFileResolver([&](const ClipboardFilePayload &) {
        // Counting the calls shows when the model trusts its cache: the second refresh finds the
        // file in place and does not ask again.
        ++resolutions;
        return QFile::exists(path) ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>{};
    });
    model.refresh();
    model.refresh();
    ASSERT_FALSE(model.rows().front().isFileUnavailable);
    EXPECT_EQ(resolutions, 1) << "a cached list whose files exist is not resolved again";
    QFile::remove(path);
    model.refresh();
    EXPECT_TRUE(model.rows().front().isFileUnavailable);
    // The file is back at its path, yet the row stays unavailable, because that answer is kept
    // until the cache is cleared.
    makeFile(QStringLiteral("doc"));
    model.refresh();
    EXPECT_TRUE(model.rows().front().isFileUnavailable) << "a row found unavailable stays so";
    model.clearDecodeCache();
    model.refresh();
    EXPECT_FALSE(model.row(item.id)->isFileUnavailable);
}

TEST_F(ClipboardPanelModelTest, ThePinLimitNoticeFollowsPinning)
{
    std::vector<ClipboardItem> items;
    // Twenty pinned items fill the limit, and the last one, i20, is left unpinned.
    for (int i = 0; i < 21; ++i)
        items.push_back(add(QStringLiteral("i%1").arg(i), 100 + i, i < 20));
    model.refresh();
    model.pin(items[20].id);
    EXPECT_TRUE(model.pinLimitReached());
    model.pin(items[0].id); // already pinned: allowed
    EXPECT_FALSE(model.pinLimitReached());
    // Raises the notice again, so that the unpin below has something to clear.
    model.pin(items[20].id);
    model.unpin(items[1].id);
    EXPECT_FALSE(model.pinLimitReached());
    // Pinned items take no slot: i20 was refused and i1 was unpinned, so two remain.
    EXPECT_EQ(model.slotsUsed(), 2);
}

TEST_F(ClipboardPanelModelTest, CopyAsPlainTextOnlyForRichKinds)
{
    const ClipboardItem text = add(QStringLiteral("plain"), 100);
    const ClipboardItem html = add(QStringLiteral("preview"), 200, false, QByteArray("<p>Hello <b>you</b></p>"),
                                   ClipboardItemKind::Html);
    // The plain representation is present but empty. It is used as it stands, giving an empty
    // text, and the HTML beside it is not converted instead.
    MultiRepresentationPayload multi({{RichRepUTI::plain(), QByteArray()}, {RichRepUTI::html(), QByteArray("<p>x</p>")}});
    const ClipboardItem rich = add(QStringLiteral("rich"), 300, false, multi.serialized(), ClipboardItemKind::Multi);
    model.refresh();
    model.copyAsPlainText(text.id);
    // A plain text item is left alone: the call writes nothing at all.
    EXPECT_TRUE(writer.writes.empty());
    model.copyAsPlainText(html.id);
    model.copyAsPlainText(rich.id);
    EXPECT_EQ(writer.writes, (std::vector<QString>{QStringLiteral("text:Hello you"), QStringLiteral("text:")}));
}

TEST_F(ClipboardPanelModelTest, DeletingDropsTheRowAndTellsTheThumbnailCache)
{
    const ClipboardItem item = add(QStringLiteral("gone soon"), 100);
    model.refresh();
    std::vector<std::optional<QUuid>> drops;
    // The subscription is kept in a variable for the length of the test, so the observer is still
    // in place when the delete happens.
    auto subscription = model.observeThumbnailDrops([&](const std::optional<QUuid> &id) { drops.push_back(id); });
    model.deleteItem(item.id);
    EXPECT_TRUE(model.rows().empty());
    EXPECT_EQ(drops, (std::vector<std::optional<QUuid>>{item.id}));
}

// Adds a second model with workers over the same store and writer. What it has to say arrives
// through the main queue, so a test decides when an answer takes effect.
class ClipboardPanelModelFileCheckTest : public ClipboardPanelModelTest
{
protected:
    /// A copy back of the model with the workers: answered through the main queue.
    bool copiedOnWorker(const QUuid &id)
    {
        // Shared with the callback because this helper can return before the answer has come.
        auto written = std::make_shared<std::optional<bool>>();
        worked.copyToPasteboard(id, [written](bool result) { *written = result; });
        EXPECT_FALSE(written->has_value()) << "copied on the main thread";
        while (!written->has_value()) {
            if (!mainQueue.runWhenPosted())
                return false;
        }
        return **written;
    }

    /// Takes the answers that come until the rows answer the last refresh asked.
    bool settled()
    {
        // File checks are not waited for here; the rows can be up to date while a check still
        // runs.
        while (worked.rowsPending()) {
            if (!mainQueue.runWhenPosted())
                return false;
        }
        return true;
    }
    bool until(const std::function<bool()> &done)
    {
        while (!done()) {
            if (!mainQueue.runWhenPosted())
                return false;
        }
        return true;
    }
    QStringList shownWorked() const
    {
        QStringList previews;
        for (const ClipboardRow &row : worked.rows())
            previews.append(row.preview);
        return previews;
    }
    /// Refreshes the model with the workers and waits for its rows.
    void refreshed()
    {
        worked.refresh();
        ASSERT_TRUE(settled()) << "the rows never came";
    }

    WaitableMainQueue mainQueue;
    // Declared after the queue it is given, so the model is destroyed first.
    ClipboardPanelModel worked{store, writer, nullptr, &mainQueue};
};

// Finding a gone file may walk tens of thousands of folder entries: refresh()
// lists the row at once and the answer changes it when it comes.
TEST_F(ClipboardPanelModelFileCheckTest, ARefreshDoesNotWaitForTheFileCheck)
{
    const ClipboardItem item = add(QStringLiteral("doc"), 100, false, filePayload({makeFile(QStringLiteral("doc"))}),
                                   ClipboardItemKind::FileURL);
    // Holds the file search on the worker until the test opens it. The search refers to this
    // local, so it has to be finished before the test ends, as the model outlives it; the loop
    // further down sees to that.
    Gate gate;
    worked.setFileResolver([&](const ClipboardFilePayload &) {
        gate.wait();
        return QList<QUrl>{};
    });
    int changes = 0;
    auto subscription = worked.observe([&] { ++changes; });
    refreshed();
    ASSERT_TRUE(gate.waitForArrivals(1)) << "the check never started";
    // The row is listed although its file check is stuck at the gate.
    ASSERT_EQ(worked.rows().size(), 1u) << "the rows waited for the check";
    EXPECT_FALSE(worked.rows().front().isFileUnavailable) << "a row never checked shows available";
    EXPECT_EQ(worked.fileChecksWaiting(), 1);
    // Refreshes while the check runs (typing in the search) ask nothing more.
    worked.refresh();
    worked.refresh();
    ASSERT_TRUE(settled());
    EXPECT_EQ(worked.slotsUsed(), 1) << "the slot count waited for the check";
    gate.open();
    // Opening the gate lets the worker finish, but its answer is applied only from the queue run
    // below, so this is still the count from before it.
    const int before = changes;
    while (worked.fileChecksWaiting() > 0)
        ASSERT_TRUE(mainQueue.runWhenPosted());
    EXPECT_TRUE(worked.row(item.id)->isFileUnavailable);
    EXPECT_EQ(changes, before + 1) << "the answer tells the tab";
    EXPECT_EQ(worked.fileChecksWaiting(), 0);
    // Three refreshes led to a single search.
    EXPECT_EQ(gate.arrived(), 1);
}

// Showing the tab again forgets the answers: the row keeps showing its last
// one while the fresh check runs, and a check asked before that is dropped.
TEST_F(ClipboardPanelModelFileCheckTest, AShownRowKeepsItsLastAnswerUntilTheFreshOneComes)
{
    const QString path = makeFile(QStringLiteral("doc"));
    const ClipboardItem item = add(QStringLiteral("doc"), 100, false, filePayload({path}), ClipboardItemKind::FileURL);
    // Atomic because the worker raises it while the test reads it on the main thread.
    std::atomic<int> resolutions = 0;
    worked.setFileResolver([&](const ClipboardFilePayload &) {
        ++resolutions;
        return QFile::exists(path) ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>{};
    });
    // Gone before the first check, so that check answers unavailable.
    QFile::remove(path);
    refreshed();
    while (worked.fileChecksWaiting() > 0)
        ASSERT_TRUE(mainQueue.runWhenPosted());
    ASSERT_TRUE(worked.row(item.id)->isFileUnavailable);
    // Found unavailable: later refreshes ask nothing until the cache empties.
    refreshed();
    EXPECT_EQ(worked.fileChecksWaiting(), 0);

    // The file is back, but the row cannot know until a fresh check has been answered.
    makeFile(QStringLiteral("doc"));
    Gate gate;
    worked.setFileResolver([&](const ClipboardFilePayload &) {
        ++resolutions;
        gate.wait();
        return QFile::exists(path) ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>{};
    });
    // Forgets the earlier answer, so the refresh after it asks again; without this the row would
    // stay unavailable unasked.
    worked.resetTransientNotices();
    refreshed();
    ASSERT_TRUE(gate.waitForArrivals(1));
    EXPECT_TRUE(worked.row(item.id)->isFileUnavailable) << "the last answer shows meanwhile";
    // The tab is shown once more while that check runs: its answer is dropped
    // and the row is checked again.
    worked.resetTransientNotices();
    refreshed();
    gate.open();
    ASSERT_TRUE(mainQueue.runWhenPosted());
    while (worked.fileChecksWaiting() > 0)
        ASSERT_TRUE(mainQueue.runWhenPosted());
    EXPECT_FALSE(worked.row(item.id)->isFileUnavailable);
    // One search found the file gone, the second was overtaken by the reset and its answer
    // dropped, and the third gave the answer now shown.
    EXPECT_EQ(resolutions, 3);
}

// Copying a file row back never searches for its files on the main thread: a
// file in its place is copied at once, one that moved is looked for on the
// worker and copied from its answer.
TEST_F(ClipboardPanelModelFileCheckTest, CopyingAFileRowBackSearchesOnlyOnTheWorker)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> searchesOnMain = 0;
    Gate gate;
    worked.setFileResolver([&](const ClipboardFilePayload &payload) {
        // A search on the main thread is counted and not held, since waiting here for a gate that
        // the same thread opens later would hang the test.
        if (std::this_thread::get_id() == mainThread)
            ++searchesOnMain;
        else
            gate.wait();
        return payload.resolvedURLs();
    });
    const QString kept = makeFile(QStringLiteral("kept"));
    const QString old = makeFile(QStringLiteral("old"));
    const ClipboardItem inPlace = add(QStringLiteral("kept"), 100, false, filePayload({kept}), ClipboardItemKind::FileURL);
    const ClipboardItem moved = add(QStringLiteral("old"), 90, false, filePayload({old}), ClipboardItemKind::FileURL);
    const QString now = files.filePath(QStringLiteral("renamed"));
    // The stored path no longer leads anywhere, so this file can be found only through its
    // bookmark.
    ASSERT_TRUE(QFile::rename(old, now));
    refreshed();
    ASSERT_TRUE(gate.waitForArrivals(1)) << "the checks never started";

    // The worker is still busy: the file in its place is copied all the same.
    EXPECT_TRUE(copiedOnWorker(inPlace.id));
    ASSERT_EQ(writer.writes.size(), 1u);
    EXPECT_EQ(writer.writes.back(), QStringLiteral("files:") + kept);
    // The moved one is not searched for here: nothing is copied yet.
    EXPECT_FALSE(copiedOnWorker(moved.id));
    EXPECT_EQ(writer.writes.size(), 1u);
    EXPECT_EQ(searchesOnMain, 0);

    gate.open();
    while (worked.fileChecksWaiting() > 0)
        ASSERT_TRUE(mainQueue.runWhenPosted());
    // The check has now found the new place, and the copy uses that answer: the path written is
    // the renamed one.
    EXPECT_TRUE(copiedOnWorker(moved.id)) << "the worker's answer is not used";
    ASSERT_EQ(writer.writes.size(), 2u);
    EXPECT_EQ(writer.writes.back(), QStringLiteral("files:") + now);
    EXPECT_EQ(searchesOnMain, 0);
}

// The stored content is read on the worker: with the database held by
// another program the call returns at once, and the clipboard is written
// when the content comes.
TEST_F(ClipboardPanelModelFileCheckTest, ACopyBackDoesNotWaitForAHeldDatabase)
{
    // The payload differs from the preview, so the text written shows whether the stored content
    // was really waited for.
    const ClipboardItem item = add(QStringLiteral("hello"), 100, false, QByteArray("hello, whole"));
    refreshed();
    Gate gate;
    // Keeps the database busy until the gate opens, so the content cannot be read in the meantime.
    ASSERT_TRUE(ferrick::clipboard::testsupport::holdDatabase(*database, gate));
    auto written = std::make_shared<std::optional<bool>>();
    const auto asked = std::chrono::steady_clock::now();
    worked.copyToPasteboard(item.id, [written](bool result) { *written = result; });
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << "the call waited for the database";
    EXPECT_TRUE(writer.writes.empty());
    EXPECT_FALSE(written->has_value());
    // Stays true from the request until its answer has been run, which lets the panel show that a
    // copy is on its way.
    EXPECT_TRUE(worked.isCopying());
    gate.open();
    while (!written->has_value())
        ASSERT_TRUE(mainQueue.runWhenPosted());
    EXPECT_TRUE(**written);
    EXPECT_EQ(writer.writes, std::vector<QString>{QStringLiteral("text:hello, whole")});
    EXPECT_FALSE(worked.isCopying());
}

// The slot count is made on the worker: asking it waits for nothing while the
// database is held, and it follows a copy, a pin and a delete once each
// refresh's answer comes.
TEST_F(ClipboardPanelModelFileCheckTest, TheSlotCountFollowsChangesWithoutWaitingForTheDatabase)
{
    // Hides the fixture's function of the same name inside this test: it waits for a given count,
    // not for the rows.
    const auto settled = [&](int expected) {
        while (worked.slotsUsed() != expected) {
            if (!mainQueue.runWhenPosted())
                return false;
        }
        return true;
    };
    const ClipboardItem first = add(QStringLiteral("first"), 100);
    add(QStringLiteral("second"), 110);
    int changes = 0;
    auto subscription = worked.observe([&] { ++changes; });
    refreshed();
    ASSERT_TRUE(settled(2));
    EXPECT_GT(changes, 0) << "the tab is not told of the count";

    struct Step {
        const char *name;
        std::function<void()> change;
        int count;
    };
    // Filled in by the first step and used by the delete, so the steps depend on their order.
    QUuid copied;
    // Pinned items are not counted. From two, the copy makes 3, the pin 2, the delete of the
    // unpinned copy 1, and the unpin brings the first item back for 2.
    const Step steps[] = {
        {"a copy", [&] { copied = add(QStringLiteral("third"), 120).id; worked.refresh(); }, 3},
        {"a pin", [&] { worked.pin(first.id); }, 2},
        {"a delete", [&] { worked.deleteItem(copied); }, 1},
        {"an unpin", [&] { worked.unpin(first.id); }, 2},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        ASSERT_TRUE(settled(step.count));

        // With the database held the kept count answers at once.
        Gate gate;
        ASSERT_TRUE(ferrick::clipboard::testsupport::holdDatabase(*database, gate));
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(worked.slotsUsed(), step.count);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << "waited for the database";
        // Released before the next step, whose copy is written straight from this thread and would
        // wait for the database.
        gate.open();
    }
}

// Pins, unpins and deletes asked while the database is held are written on
// the worker in the order asked, and the rows show them once they are done.
TEST_F(ClipboardPanelModelFileCheckTest, WritesAskedWhileTheDatabaseIsHeldAreMadeInOrder)
{
    const ClipboardItem a = add(QStringLiteral("a"), 100);
    const ClipboardItem b = add(QStringLiteral("b"), 110);
    const ClipboardItem c = add(QStringLiteral("c"), 120);
    refreshed();
    ASSERT_EQ(shownWorked(), (QStringList{"c", "b", "a"}));
    {
        Gate gate;
        ASSERT_TRUE(ferrick::clipboard::testsupport::holdDatabase(*database, gate));
        // Pin, then unpin, is chosen because the result depends on the order: the other way round,
        // a would end up pinned.
        worked.pin(a.id);
        worked.unpin(a.id);
        worked.pin(b.id);
        worked.deleteItem(c.id);
        EXPECT_EQ(shownWorked(), (QStringList{"c", "b", "a"})) << "the rows changed before the writes were made";
    }
    // Pinning a and unpinning it again leaves it unpinned only when made in that order.
    ASSERT_TRUE(until([&] { return shownWorked() == QStringList{"b", "a"} && !worked.rowsPending(); }))
        << shownWorked().join(u',').toStdString();
    EXPECT_TRUE(worked.row(b.id)->isPinned);
    EXPECT_FALSE(worked.row(a.id)->isPinned);
    // Of the three items c is deleted and b pinned, which leaves a as the one slot in use.
    EXPECT_EQ(worked.slotsUsed(), 1);
}

/// The panel over clipboard.db in a folder, which another program can lock.
class ClipboardPanelModelHeldFileTest : public ::testing::Test
{
protected:
    // Writes through the store on the calling thread, so tests call it before they take the lock.
    ClipboardItem add(const QString &preview, double createdAt)
    {
        ClipboardItem item{QUuid::createUuid(), ClipboardItemKind::Text, preview, preview.toUtf8().size(), {}, {},
                           false, false, createdAt, {}};
        store.insert(item, preview.toUtf8());
        return item;
    }
    QStringList shown() const
    {
        QStringList previews;
        // Marks pinned rows in the text, so one comparison of lists covers both order and pin
        // state.
        for (const ClipboardRow &row : model.rows())
            previews.append(row.isPinned ? QStringLiteral("pinned ") + row.preview : row.preview);
        return previews;
    }
    // Applies posted answers until the condition holds; false means that the queue had nothing
    // more to run.
    bool until(const std::function<bool()> &done)
    {
        while (!done()) {
            if (!mainQueue.runWhenPosted())
                return false;
        }
        return true;
    }
    QString path() const { return folder.filePath(ClipboardDatabase::fileName()); }

    // Declared first so that it is removed last, after the model and the database that work in it.
    QTemporaryDir folder;
    std::shared_ptr<ClipboardDatabase> database = ClipboardDatabase::open(folder.path());
    ClipboardHistoryStore store{database};
    RecordingPanelWriter writer;
    WaitableMainQueue mainQueue;
    ClipboardPanelModel model{store, writer, nullptr, &mainQueue};
};

// Every read and write the tab asks of the history returns at once while
// another program holds clipboard.db: the rows shown stay as they were, and
// change once the lock is let go and the answer comes.
TEST_F(ClipboardPanelModelHeldFileTest, NothingTheTabAsksWaitsForAHeldDatabase)
{
    const ClipboardItem bee = add(QStringLiteral("bee"), 100);
    const ClipboardItem cat = add(QStringLiteral("cat"), 110);
    add(QStringLiteral("dog"), 120);
    model.refresh();
    ASSERT_TRUE(until([&] { return !model.rowsPending(); }));
    ASSERT_EQ(shown(), (QStringList{"dog", "cat", "bee"}));

    struct Step {
        const char *name;
        std::function<void()> ask;
        QStringList after;
        // Counts unpinned items in the whole history, whatever the query shows: during the search
        // for "be" one row is listed and the count stays 3.
        int slotsUsed;
    };
    // Each step starts from what the one before left. By the sweep only bee at 100 and dog at 120
    // remain, and a cut-off of 110 takes bee.
    const Step steps[] = {
        {"a search", [&] { model.setQuery(QStringLiteral("be")); model.refresh(); }, {"bee"}, 3},
        {"the list", [&] { model.setQuery(QString()); model.refresh(); }, {"dog", "cat", "bee"}, 3},
        {"a pin", [&] { model.pin(bee.id); }, {"pinned bee", "dog", "cat"}, 2},
        {"an unpin", [&] { model.unpin(bee.id); }, {"dog", "cat", "bee"}, 3},
        {"a delete", [&] { model.deleteItem(cat.id); }, {"dog", "bee"}, 2},
        // The sweep is written before the refresh asked after it reads.
        {"a retention sweep", [&] { model.sweepOlderThan(110); model.refresh(); }, {"dog"}, 1},
        {"clearing", [&] { model.clearHistory(); }, {}, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Taken before the lock, to compare with the rows while the request is still waiting.
        const QStringList before = shown();
        OtherProgramsLock lock(path());
        const auto asked = std::chrono::steady_clock::now();
        step.ask();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << "waited for the database";
        EXPECT_EQ(shown(), before) << "the rows changed before the answer";
        // Let go before waiting, since the answer cannot come while the lock is held.
        lock.release();
        // Waiting for the pending rows as well makes sure that the slot count checked next belongs
        // to this step and not to an earlier answer.
        EXPECT_TRUE(until([&] { return shown() == step.after && !model.rowsPending(); }))
            << shown().join(u',').toStdString();
        EXPECT_EQ(model.slotsUsed(), step.slotsUsed);
    }
}

// A write that cannot be made (the lock outlasts the busy time-out) is
// logged as before; the rows and the pin-limit notice stay as they were.
TEST_F(ClipboardPanelModelHeldFileTest, AWriteThatFailsIsLoggedAndChangesNothing)
{
    // Catches log output while it is in scope, which is how this test learns that the write
    // failed.
    ferrick::platform::CaptureLogSink::Installed log;
    const ClipboardItem bee = add(QStringLiteral("bee"), 100);
    model.refresh();
    ASSERT_TRUE(until([&] { return !model.rowsPending(); }));
    OtherProgramsLock lock(path());
    model.pin(bee.id);
    // The lock is still held, so the entry can appear only once the write has given up.
    ASSERT_TRUE(until([&] { return log->contains(ferrick::platform::LogLevel::Error, "panel pin toggle failed"); }));
    lock.release();
    ASSERT_TRUE(until([&] { return !model.rowsPending(); }));
    // The name without the "pinned " mark shows that the failed pin was not displayed as if it had
    // worked.
    EXPECT_EQ(shown(), QStringList{"bee"});
    EXPECT_FALSE(model.pinLimitReached());
}

// Rows chosen while the content of an earlier choice is on its way: only the
// last choice is written, once, and the earlier ones are told nothing was.
TEST_F(ClipboardPanelModelFileCheckTest, OnlyTheLastRowChosenIsWrittenOnce)
{
    // The two items differ in kind, so what the writer recorded tells clearly which one was
    // copied.
    const ClipboardItem first = add(QStringLiteral("first"), 100, false, QByteArray("first"));
    const ClipboardItem second = add(QStringLiteral("second"), 90, false, QByteArray("<b>second</b>"),
                                     ClipboardItemKind::Html);
    refreshed();
    struct Choice {
        const char *name;
        std::vector<QUuid> chosen;
        QString written;
    };
    const Choice choices[] = {
        {"the same row twice", {first.id, first.id}, QStringLiteral("text:first")},
        {"another row after it", {first.id, second.id}, QStringLiteral("rich:html:<b>second</b>:second")},
        {"back to the first", {first.id, second.id, first.id}, QStringLiteral("text:first")},
    };
    for (const Choice &choice : choices) {
        SCOPED_TRACE(choice.name);
        // The writer is shared by the passes, so the writes of the last one have to go.
        writer.writes.clear();
        Gate gate;
        // Keeps the first content from arriving until every row of this pass has been chosen;
        // otherwise the first copy could be written before the second was asked for.
        ASSERT_TRUE(ferrick::clipboard::testsupport::holdDatabase(*database, gate));
        auto answers = std::make_shared<std::vector<bool>>();
        for (const QUuid &id : choice.chosen)
            worked.copyToPasteboard(id, [answers](bool result) { answers->push_back(result); });
        gate.open();
        while (answers->size() < choice.chosen.size())
            ASSERT_TRUE(mainQueue.runWhenPosted());
        // The answers come in the order of the choices, with the last one true: three choices give
        // false, false, true. Choosing the same row twice also answers the first with false, so
        // the content is not written twice.
        std::vector<bool> expected(choice.chosen.size(), false);
        expected.back() = true;
        EXPECT_EQ(*answers, expected) << "answered out of order";
        EXPECT_EQ(writer.writes, std::vector<QString>{choice.written});
    }
}

} // namespace
