/*
 * Exercises the Shelf tab, its PDF menu entries and its settings section against a real controller
 * over an in-memory store. Changes made to the controller reach the tab's rows through the event
 * loop, so most cases change the shelf, let events run and then look at the rows. Work that would
 * happen in the background is captured as functions that the case runs when it chooses, and
 * animations are moved by setting their time by hand, so the cases on both do not depend on real
 * speed. Several cases build a tab of their own because the services are fixed when a tab is made.
 */
#include "FerrickShelf/ShelfController.h"
#include "FerrickShelf/ShelfSettingsSection.h"
#include "FerrickShelf/ShelfDragOutPolicy.h"
#include "FerrickShelf/ShelfTab.h"
#include "FerrickShelf/ShelfPDFCoordinator.h"

#include "BuildTree.h"
#include "FerrickDesign/DSHoverCard.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSStaggeredEntrance.h"
#include "FerrickDesign/DesignScope.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QDir>
#include <QDropEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <thread>
#include <gtest/gtest.h>

#include <functional>

using namespace ferrick::shelf;

namespace {

// Members go in reverse order of declaration, so the tab is destroyed before the folders, the
// controller and the store it works over.
class ShelfTabTest : public testing::Test
{
protected:
    ferrick::platform::MemoryDefaultsStore defaults;
    ShelfController controller{[] { return 0.0; }, 50, 26214400, defaults};
    // Copies for dragging out go under `root` and the source files under `files`, so a path shows
    // at once which of the two it is.
    QTemporaryDir root;
    QTemporaryDir files;
    std::unique_ptr<ShelfTab> tab;
    // Read through a callback whenever the tab asks, so a case sets it before it calls open().
    bool reduceMotion = false;

    void SetUp() override
    {
        ShelfTabServices services;
        tab = open();
    }
    /// A new tab over the controller, shown (it starts its entrance then).
    std::unique_ptr<ShelfTab> open()
    {
        ShelfTabServices services;
        // This copy is made within the call and gives its path back directly. The cases about
        // background copying replace the tab with one that has startCopy instead.
        services.materialize = [this](const QString &path) { return ShelfDragOutPolicy::materialize(path, root.path()); };
        services.reducesMotion = [this] { return reduceMotion; };
        auto shown = std::make_unique<ShelfTab>(controller, std::move(services));
        shown->resize(420, 300);
        shown->show();
        return shown;
    }
    // The file is closed when `file` goes out of scope, so the bytes are on disk before the caller
    // uses the returned path.
    QString makeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    // `mime` stays the caller's and must outlive both events. The hover checks in between show
    // that entering turns the drop look on and dropping turns it off again.
    void drop(QMimeData *mime)
    {
        // Qt delivers a drop to the widget the drag entered.
        QDragEnterEvent enter(QPoint(200, 150), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tab.get(), &enter);
        EXPECT_TRUE(tab->isHovering());
        QDropEvent event(QPointF(200, 150), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tab.get(), &event);
        EXPECT_FALSE(tab->isHovering());
    }
    // Runs what is waiting in the event loop, such as the rebuilding of rows after a shelf change.
    // Without a running loop this does not carry out deleteLater(), so cases that need old rows
    // gone send those events themselves.
    void settle() { QApplication::processEvents(); }
};

TEST_F(ShelfTabTest, DropsBecomeRowsNewestFirstAndClearEmptiesTheShelf)
{
    EXPECT_TRUE(tab->rows().isEmpty());
    // This local hides the fixture's folder of the same name; makeFile() is a member and still
    // writes into the folder.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(makeFile(QStringLiteral("a.txt"), "a")),
                   QUrl::fromLocalFile(makeFile(QStringLiteral("b.txt"), "b"))});
    drop(&files);
    QMimeData text;
    text.setText(QStringLiteral("hello\nworld"));
    drop(&text);
    settle();
    ASSERT_EQ(controller.count(), 3);
    ASSERT_EQ(tab->rows().size(), 3);
    // The text came last, so it is first, named by its first line. Of the two files dropped
    // together the later, b.txt, stands above a.txt, which leaves a.txt at index 2.
    EXPECT_EQ(controller.items()[0].displayName(), QStringLiteral("hello"));
    EXPECT_EQ(controller.items()[1].displayName(), QStringLiteral("b.txt"));

    // The picture is kept in the build folder for looking at; no check depends on it.
    const QImage shot = tab->grab().toImage();
    shot.save(QDir(ferrick::buildtree::binaryDir()).filePath(QStringLiteral("shelf-tab.png")));

    controller.clear();
    settle();
    EXPECT_TRUE(tab->rows().isEmpty());
}

TEST_F(ShelfTabTest, AFileDragsOutAsAPrivateCopyAndAFetchCountsAsSuccess)
{
    const QString source = makeFile(QStringLiteral("report.pdf"), "%PDF-1.4 bytes");
    controller.add(ShelfFile{source});
    // With this on, an item leaves the shelf once its drag counts as a success, which makes the
    // count below tell whether fetching was noticed.
    controller.setRemoveAfterDragOut(true);
    settle();
    // The caller owns the returned data, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(tab->dragOutData(controller.items().front().id));
    ASSERT_TRUE(data);
    // Listing the formats is not a fetch: the count on the next line must still be 1.
    EXPECT_TRUE(data->formats().contains(QStringLiteral("application/pdf")));
    EXPECT_EQ(controller.count(), 1); // nothing fetched yet
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 1);
    const QString copy = urls.front().toLocalFile();
    // The receiver gets a copy under the private root with the source's file name, so whatever it
    // does to that file leaves the original alone.
    EXPECT_NE(copy, source);
    EXPECT_TRUE(copy.startsWith(ShelfDragOutPolicy::namespaceRoot(root.path())));
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("report.pdf"));
    EXPECT_EQ(data->data(QStringLiteral("application/pdf")), QByteArray("%PDF-1.4 bytes"));
    // The removal is looked for after events have run, when the data has been fetched both as a
    // URL and as bytes.
    settle();
    EXPECT_EQ(controller.count(), 0);
}

// Copying happens in the background: the drag's data is there at once, and
// a receiver asking before the copy is whole waits for it (the hub's loop
// runs meanwhile) and gets the path, or nothing when the copy failed. A moved
// file is searched for on the worker only: its drag starts once it was found.
TEST_F(ShelfTabTest, ABackgroundCopyIsHandedOverOnceWholeAndAFailedOneMarksTheRow)
{
    // Holds the worker's half of the latest copy. A new drag that starts a copy replaces it, so
    // finish() answers the drag made last.
    std::function<void(bool)> finish;
    std::vector<std::function<void()>> searches;
    QString copyPath;
    int copiesLocated = 0;
    ShelfTabServices services;
    services.startCopy = [&](std::function<std::optional<ResolvedFile>()> locate, bool,
                             ShelfTabServices::CopyFinished finished) {
        // `locate` and `finished` are captured by value because they are parameters of startCopy
        // and are gone once it returns; the rest are locals of the case and outlive the call.
        finish = [&, locate, finished](bool succeed) {
            ++copiesLocated;
            const std::optional<ResolvedFile> located = locate();
            const auto prepared = located ? ShelfDragOutPolicy::prepare(located->path, root.path()) : std::nullopt;
            copyPath = prepared ? prepared->path : QString();
            // With `succeed` false the file is still located and a place prepared, but nothing is
            // copied and the tab is told there is no path.
            const bool copied = succeed && prepared && ShelfDragOutPolicy::copyPrepared(*prepared);
            finished(copied ? std::optional(copyPath) : std::nullopt, located ? located->refreshedBookmark : std::nullopt,
                     std::nullopt);
        };
        // Tells the tab that the copy is under way, though nothing has run yet.
        return true;
    };
    services.locateInBackground = [&](std::function<std::optional<ResolvedFile>()> locate,
                                      std::function<void(std::optional<ResolvedFile>)> found) {
        // Stands for the worker: run later, off this thread.
        searches.push_back([locate, found] {
            // The search runs on another thread, which is joined at once, and its result is handed
            // over on the test's thread. So `located` is not shared while it is written.
            std::optional<ResolvedFile> located;
            std::thread([&] { located = locate(); }).join();
            found(located);
        });
    };
    // Replaces the tab from SetUp(), whose services copy within the call.
    tab = std::make_unique<ShelfTab>(controller, std::move(services));
    const QString source = makeFile(QStringLiteral("film.mov"), "frames");
    controller.add(ShelfFile{source});
    settle();

    std::unique_ptr<QMimeData> data(tab->dragOutData(controller.items().front().id));
    ASSERT_TRUE(data) << "the drag waited for the copy";
    EXPECT_EQ(copiesLocated, 0) << "the copy was made before the worker ran";
    // The worker's answer comes while the receiver waits.
    QTimer::singleShot(0, [&] { finish(true); });
    // Asking for the URLs waits in an event loop, so the timer above had to be set first; it fires
    // inside this call and supplies the answer.
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls.front().toLocalFile(), copyPath);
    QFile copy(copyPath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("frames"));

    // The second drag calls startCopy again, so the finish(false) below belongs to this data and
    // not to the first.
    std::unique_ptr<QMimeData> failing(tab->dragOutData(controller.items().front().id));
    ASSERT_TRUE(failing);
    QTimer::singleShot(0, [&] { finish(false); });
    EXPECT_TRUE(failing->urls().isEmpty());
    // A failed copy keeps the item on the shelf and puts the reason in its row's tooltip.
    ASSERT_EQ(tab->rows().size(), 1);
    EXPECT_EQ(tab->rows().front()->toolTip(),
              QStringLiteral("Couldn\u2019t drag this out \u2014 the file may have been moved or deleted."));

    // Moved: the drag does not search for it; the worker finds it, and the
    // next drag hands over the file at its new place.
    const QString moved = QFileInfo(source).absolutePath() + QStringLiteral("/film-moved.mov");
    ASSERT_TRUE(QFile::rename(source, moved));
    // Drops the looks queued so far, so the count below covers just what the drag of the moved
    // file asks for.
    searches.clear();
    // The recorded path no longer exists, so there is no drag yet; the attempt itself queues the
    // search.
    EXPECT_EQ(tab->dragOutData(controller.items().front().id), nullptr);
    // A quick look at the recorded place, then the search.
    ASSERT_EQ(searches.size(), 2u) << "the moved file was not looked for";
    // The list is emptied before its entries run, because an answer may lead the tab to queue
    // another look, and growing a vector while looping over it would break the loop.
    for (const auto &search : std::exchange(searches, {}))
        search();
    std::unique_ptr<QMimeData> found(tab->dragOutData(controller.items().front().id));
    ASSERT_TRUE(found) << "the file found at its new place gives no drag";
    QTimer::singleShot(0, [&] { finish(true); });
    ASSERT_EQ(found->urls().size(), 1);
    // The copy is named after the file's new place, which shows that the search result was used
    // and not the recorded path.
    EXPECT_EQ(QFileInfo(copyPath).fileName(), QStringLiteral("film-moved.mov"));
}

// Whether a drag offers a file's bytes under the file's own type is decided
// from the size the worker saw, with no look at the disk as the drag starts;
// the bytes handed over are those the worker read with the copy.
TEST_F(ShelfTabTest, AFilesOwnTypeIsOfferedFromTheWorkersLookAndItsBytesComeFromIt)
{
    std::vector<std::function<void()>> looks;
    // One entry for each copy started: whether the tab also wanted the file's bytes.
    std::vector<bool> askedBytes;
    std::function<void()> finish;
    QString copyPath;
    ShelfTabServices services;
    services.startCopy = [&](std::function<std::optional<ResolvedFile>()> locate, bool withBytes,
                             ShelfTabServices::CopyFinished finished) {
        askedBytes.push_back(withBytes);
        // Unlike the previous case, the whole job runs off the test's thread: locating, copying
        // and reading.
        finish = [&, locate, withBytes, finished] {
            std::optional<QString> copy;
            std::optional<QByteArray> bytes;
            // Stands for the worker.
            std::thread([&] {
                const std::optional<ResolvedFile> located = locate();
                const auto prepared = located ? ShelfDragOutPolicy::prepare(located->path, root.path()) : std::nullopt;
                // Leaving here keeps both `copy` and `bytes` empty, which is reported as a failed
                // copy.
                if (!prepared || !ShelfDragOutPolicy::copyPrepared(*prepared))
                    return;
                copy = prepared->path;
                QFile file(prepared->path);
                // Bytes are read from the finished copy and just when asked for, so a large file
                // is not loaded into memory.
                if (withBytes && file.open(QIODevice::ReadOnly))
                    bytes = file.readAll();
            }).join();
            // The thread has been joined by now, so its results can be read without a lock.
            copyPath = copy.value_or(QString());
            finished(copy, std::nullopt, bytes);
        };
        return true;
    };
    services.locateInBackground = [&](std::function<std::optional<ResolvedFile>()> locate,
                                      std::function<void(std::optional<ResolvedFile>)> found) {
        looks.push_back([locate, found] {
            std::optional<ResolvedFile> located;
            std::thread([&] { located = locate(); }).join();
            found(located);
        });
    };
    const QString small = makeFile(QStringLiteral("report.pdf"), "%PDF-1.4 bytes");
    const QString big = makeFile(QStringLiteral("scan.pdf"), "%PDF-1.4");
    {
        // ReadWrite keeps the header already written, where WriteOnly would cut the file to
        // nothing. The size is one byte over the limit, the smallest that must lose its own type.
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(ShelfTabServices::dragBytesLimit + 1)); // sparse
    }
    controller.add(ShelfFile{big});
    controller.add(ShelfFile{small});
    // Made after both files were added, so that showing it is what sets off the looks counted
    // below.
    tab = std::make_unique<ShelfTab>(controller, std::move(services));
    tab->resize(420, 300);
    tab->show();
    settle();
    // One quick look at both recorded places, then each file found.
    ASSERT_EQ(looks.size(), 3u) << "the tab's files were not looked at as it showed";
    // The small file was added last and so comes first.
    const QUuid smallId = controller.items()[0].id;
    const QUuid bigId = controller.items()[1].id;
    const QStringList byPath{QStringLiteral("text/uri-list")};

    // Before the worker's look: by the path only.
    std::unique_ptr<QMimeData> early(tab->dragOutData(smallId));
    ASSERT_TRUE(early);
    EXPECT_EQ(early->formats(), byPath);
    // With the size still unknown the copy is asked for without bytes, to match the single format
    // offered.
    EXPECT_EQ(askedBytes, std::vector<bool>{false});
    finish();

    // Running the looks gives the tab the sizes; the next drag can then decide without going to
    // the disk.
    for (const auto &look : std::exchange(looks, {}))
        look();
    std::unique_ptr<QMimeData> data(tab->dragOutData(smallId));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), (QStringList{QStringLiteral("text/uri-list"), QStringLiteral("application/pdf")}));
    EXPECT_EQ(askedBytes.back(), true);
    // The copy and its bytes are delivered here, before the file is overwritten below.
    finish();
    // Changed after the worker read it: what is handed over is what was read.
    {
        QFile copy(copyPath);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write("changed");
    }
    // The old bytes must come back although the copy on disk now reads "changed", which shows that
    // the file is not read again.
    EXPECT_EQ(data->data(QStringLiteral("application/pdf")), QByteArray("%PDF-1.4 bytes"));

    // Larger than what is handed in memory: by the path only.
    std::unique_ptr<QMimeData> large(tab->dragOutData(bigId));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->formats(), byPath);
    EXPECT_EQ(askedBytes.back(), false);
}

TEST_F(ShelfTabTest, ADeletedFileGivesNoDragAndMarksItsRow)
{
    const QString source = makeFile(QStringLiteral("gone.txt"), "x");
    controller.add(ShelfFile{source});
    controller.setRemoveAfterDragOut(true);
    // Deleted before events run, so the shelf holds an item whose file is already gone.
    QFile::remove(source);
    settle();
    EXPECT_EQ(tab->dragOutData(controller.items().front().id), nullptr);
    ASSERT_EQ(tab->rows().size(), 1);
    EXPECT_EQ(tab->rows().front()->toolTip(),
              QStringLiteral("Couldn\u2019t drag this out \u2014 the file may have been moved or deleted."));
    // Removal after dragging out is on, yet the item stays: a drag that never came about does not
    // count as a success.
    EXPECT_EQ(controller.count(), 1);
    // The failed attempt must leave no copy or empty folder behind in the private root.
    EXPECT_TRUE(QDir(ShelfDragOutPolicy::namespaceRoot(root.path())).isEmpty());
}

TEST_F(ShelfTabTest, AShelfChangeUnderAnOpenRowMenuLeavesTheMenuActingOnItsItem)
{
    controller.add(ShelfFile{makeFile(QStringLiteral("notes.txt"), "x")});
    const QUuid fileId = controller.items().front().id;
    QStringList ran;
    ShelfTabServices services;
    // Writes down the item and the action's title instead of acting, for instance "notes.txt: Copy
    // Path".
    services.runAction = [&](const ShelfItem &item, ShelfItemAction action) {
        ran.append(item.displayName() + QStringLiteral(": ") + ShelfItemActions::title(action));
    };
    ShelfTab menuTab(controller, std::move(services));
    menuTab.resize(420, 300);
    menuTab.show();
    settle();
    ASSERT_EQ(menuTab.rows().size(), 1);
    // A QPointer turns null when the row is deleted, so the case can ask below whether the old row
    // is really gone.
    QPointer<QWidget> row = menuTab.rows().front();

    // While the row's right-click menu is open a text lands on the shelf (as
    // a finished job, a screenshot or a copied image would): every row is
    // rebuilt, the menu's own row too.
    bool menuReturned = false;
    QTimer::singleShot(0, &menuTab, [&] {
        controller.add(ShelfText{QStringLiteral("arrived")});
        // Deletes the replaced rows right away, the harshest moment for a menu that was opened
        // from one of them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    // A menu running a loop of its own is closed here, so the case ends.
    QTimer::singleShot(0, &menuTab, [&] {
        // If the menu blocks inside sendEvent(), the flag is still false when this timer fires and
        // the popup is closed. If sendEvent() has already returned, the flag is true and the menu
        // is left open for the checks below.
        if (!menuReturned)
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
    });
    QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(10, 10), row->mapToGlobal(QPoint(10, 10)));
    // Sent to the row directly, as a right click on it would arrive.
    QApplication::sendEvent(row, &open);
    menuReturned = true;
    settle();
    // Needed again because the rows may have been replaced during settle(), which does not delete
    // them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(row) << "the rows were rebuilt";
    ASSERT_EQ(menuTab.rows().size(), 2);

    // Found below the tab after its old row has gone, so the menu does not belong to that row.
    auto *menu = menuTab.findChild<QMenu *>();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible()) << "the menu stays open over the new rows";
    // Finds an entry by its exact title and gives null when there is none, which is why the first
    // use is asserted before it is triggered.
    const auto entry = [&](const QString &title) -> QAction * {
        for (QAction *action : menu->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    };
    ASSERT_TRUE(entry(QStringLiteral("Copy Path")));
    // The row the menu came from no longer exists; the entry must still act on notes.txt and not
    // on the text that now stands first.
    entry(QStringLiteral("Copy Path"))->trigger();
    EXPECT_EQ(ran, QStringList{QStringLiteral("notes.txt: Copy Path")});

    // Once the item has left the shelf its entries do nothing.
    controller.remove(fileId);
    settle();
    entry(QStringLiteral("Open"))->trigger();
    // Still the one entry from before: triggering "Open" for a removed item did not reach
    // runAction.
    EXPECT_EQ(ran.size(), 1);
    menu->close();
}

TEST(ShelfTabPDFTest, RowsOfferThePolicysPDFEntriesAndShowTheWorkingRow)
{
    ferrick::platform::MemoryDefaultsStore defaults;
    ShelfController controller{[] { return 0.0; }, 50, 26214400, defaults};
    ferrick::platform::ManualClock clock;
    // Results for the main thread wait here until runPending(), so the case can look at the tab
    // while a job is unfinished.
    ferrick::platform::ManualMainQueue mainQueue{clock};
    std::vector<std::function<void()>> pending;
    // The job function reports the destination as done without writing a file, and the last
    // argument collects tasks in `pending` instead of starting a thread.
    ShelfPDFCoordinator pdf{controller,
                            mainQueue,
                            {},
                            [](const ShelfPDFJob &job, std::stop_token) { return ShelfPDFResult{{job.destination}, std::nullopt}; },
                            [&](std::function<void()> task) { pending.push_back(std::move(task)); }};
    QTemporaryDir files;
    // Added in this order, and the note after them, the shelf reads note, Report.pdf, Older.pdf
    // from the top, which the indices below rely on. Both files are empty, so the PDF entries do
    // not depend on their contents.
    for (const char *name : {"Older.pdf", "Report.pdf"}) {
        QFile file(files.filePath(QString::fromLatin1(name)));
        file.open(QIODevice::WriteOnly);
        controller.add(ShelfFile{file.fileName()});
    }
    controller.add(ShelfText{QStringLiteral("a note")});
    ShelfTabServices services;
    services.pdf = &pdf;
    ShelfTab tab(controller, std::move(services));
    tab.resize(420, 300);
    tab.show();
    QApplication::processEvents();
    const QUuid note = controller.items()[0].id;
    const QUuid report = controller.items()[1].id;
    const QUuid older = controller.items()[2].id;
    EXPECT_TRUE(tab.menuEntries(note).isEmpty());
    // The order is checked as well: five entries for a file, then the four for a PDF.
    EXPECT_EQ(tab.menuEntries(report),
              (QStringList{QStringLiteral("Open"), QStringLiteral("Show in Files"), QStringLiteral("Quick Look"),
                           QStringLiteral("Copy Path"), QStringLiteral("Send via Bluetooth"), QStringLiteral("Rotate"),
                           QStringLiteral("Compress"), QStringLiteral("Split into pages"), QStringLiteral("Merge PDFs")}));

    ASSERT_TRUE(tab.chooseMenuEntry(report, QStringLiteral("Rotate")));
    QApplication::processEvents(); // the job starts once the menu has closed
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(tab.kindLabel(report), QStringLiteral("Working\u2026"));
    EXPECT_EQ(tab.kindLabel(older), QStringLiteral("File"));
    // Of the nine entries the four for PDFs are gone, on the row that is not being worked on too.
    EXPECT_EQ(tab.menuEntries(older).size(), 5); // no PDF entries while a job runs
    tab.grab().toImage().save(QDir(ferrick::buildtree::binaryDir()).filePath(QStringLiteral("shelf-tab-working.png")));

    // Runs the job on this thread; its result then waits in `mainQueue`, so both this and
    // runPending() are needed before the shelf changes.
    pending.front()();
    mainQueue.runPending();
    QApplication::processEvents();
    // The result is a new item at the top, while the source stays on the shelf and goes back to
    // its usual label.
    EXPECT_EQ(controller.items().front().displayName(), QStringLiteral("Report rotated.pdf"));
    EXPECT_EQ(tab.kindLabel(report), QStringLiteral("File"));
}

} // namespace


namespace {

TEST(ShelfSettingsSectionTest, StartsOffAndEachSwitchWritesThroughTheShelf)
{
    ferrick::platform::MemoryDefaultsStore defaults;
    ShelfController controller{[] { return 0.0; }, 50, 26214400, defaults};
    std::vector<bool> screenshotCalls;
    // Set before the section is made, so a call caused by merely building it would show up in the
    // list as well.
    controller.onHangsScreenshotsChange = [&](bool on) { screenshotCalls.push_back(on); };
    ShelfSettingsSection section(controller, QDir::homePath() + QStringLiteral("/Pictures"));
    // The store is empty, so these are the defaults.
    EXPECT_FALSE(section.removeAfterDragOutRow()->isOn());
    EXPECT_FALSE(section.screenshotsRow()->isOn());
    EXPECT_FALSE(section.copiedImagesRow()->isOn());
    EXPECT_TRUE(ShelfSettingsSection::screenshotCaption(QDir::homePath() + QStringLiteral("/Pictures"))
                    .contains(QStringLiteral("~/Pictures/Screenshots")));
    // In another language the caption names the desktop's own folder and file names too.
    ScreenshotNames german;
    // Added to the names already there, which is why the caption lists both folders, joined by
    // "or".
    german.folders.append(QStringLiteral("Bildschirmfotos"));
    german.files.append(QStringLiteral("Bildschirmfoto vom %s"));
    const QString caption = ShelfSettingsSection::screenshotCaption(QDir::homePath() + QStringLiteral("/Pictures"), german);
    EXPECT_TRUE(caption.contains(QStringLiteral("~/Pictures/Screenshots or ~/Pictures/Bildschirmfotos"))) << caption.toStdString();
    // The placeholder %s of the file name is shown to the user as an ellipsis.
    EXPECT_TRUE(caption.contains(QStringLiteral("\u201cScreenshot\u201d or read \u201cBildschirmfoto vom \u2026\u201d")))
        << caption.toStdString();

    // As a click on each switch reports it.
    Q_EMIT section.removeAfterDragOutRow()->toggled(true);
    // Emitting the signal runs the section's handlers without moving the switch itself, so what is
    // tested is the link from switch to controller.
    Q_EMIT section.screenshotsRow()->toggled(true);
    Q_EMIT section.copiedImagesRow()->toggled(true);
    EXPECT_TRUE(controller.removeAfterDragOut());
    EXPECT_TRUE(controller.hangsScreenshots());
    EXPECT_TRUE(controller.putCopiedImages());
    // Exactly one call: the other two switches must not report a change of the screenshot setting.
    EXPECT_EQ(screenshotCalls, std::vector<bool>{true});
    // The value is in the store too, not just in the controller's memory.
    EXPECT_EQ(defaults.boolValue(ShelfController::putCopiedImagesKey()), true);
}

} // namespace

namespace {

// Opening the tab with items: the rows fade in from 8 points below, 35 ms
// apart; once they are in place no row draws through an effect, and a row
// that arrives later shows in place at once.
TEST_F(ShelfTabTest, RowsEnterOneAfterAnotherWhenTheTabOpens)
{
    // The shelf is filled first, because rows that are there when the tab opens are the ones that
    // enter in turn.
    for (int i = 0; i < 5; ++i)
        controller.add(ShelfFile{makeFile(QStringLiteral("f%1.txt").arg(i), "x")});
    settle();
    tab = open();
    ferrick::design::DSStaggeredEntrance *entrance = tab->entrance();
    ASSERT_TRUE(entrance->isRunning());
    const QList<QWidget *> rows = tab->rows();
    ASSERT_EQ(rows.size(), 5);
    // At 100 ms, with 35 ms between rows, the first has run for 100 ms and the third, which starts
    // at 70 ms, for 30 ms. The fifth starts at 4 x 35 = 140 ms and has not begun.
    entrance->clock()->setCurrentTime(100);
    EXPECT_GT(entrance->progress(0), 0.5);
    EXPECT_LT(entrance->progress(2), entrance->progress(0));
    EXPECT_EQ(entrance->progress(4), 0.0) << "the fifth starts 0.14 s after the first";
    EXPECT_NE(rows[4]->graphicsEffect(), nullptr);
    // The place of the second row within the tab, kept so that the same area can be cut from a
    // picture taken later.
    const QRect second(rows[1]->mapTo(tab.get(), QPoint(0, 0)), rows[1]->size());
    const QImage middle = tab->grab().toImage().copy(second);

    // Jumps to the end, where the effects must be taken off the rows and not just left without
    // visible result.
    entrance->clock()->setCurrentTime(entrance->clock()->duration());
    EXPECT_FALSE(entrance->isRunning());
    for (QWidget *row : rows)
        EXPECT_EQ(row->graphicsEffect(), nullptr);
    EXPECT_NE(tab->grab().toImage().copy(second), middle) << "the second row is drawn whole now";

    controller.add(ShelfFile{makeFile(QStringLiteral("late.txt"), "x")});
    settle();
    EXPECT_FALSE(entrance->isRunning());
    // The late file is first in the list, so this is the new row, shown without an entrance of its
    // own.
    EXPECT_EQ(tab->rows().front()->graphicsEffect(), nullptr);
}

// A drag over the tab eases the outline, the symbol and the text over 0.2 s.
TEST_F(ShelfTabTest, TheDropLookEasesInOverATwoTenthsOfASecond)
{
    // A point on the left edge at half height, where the outline is drawn and no row or text gets
    // in the way.
    const QPoint edge(0, tab->height() / 2);
    const QColor rest = tab->grab().toImage().pixelColor(edge);
    QMimeData text;
    text.setText(QStringLiteral("x"));
    QDragEnterEvent enter(QPoint(200, 150), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // No drop or leave follows, so the tab stays in its hover look for the rest of the case.
    QApplication::sendEvent(tab.get(), &enter);
    QVariantAnimation *motion = tab->hoverMotion();
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    EXPECT_EQ(motion->duration(), 200);
    motion->setCurrentTime(100);
    EXPECT_GT(motion->currentValue().toDouble(), 0.5) << "ease-out: past half way at half time";
    const QColor middle = tab->grab().toImage().pixelColor(edge);
    motion->setCurrentTime(200);
    EXPECT_EQ(motion->state(), QAbstractAnimation::Stopped);
    const QColor end = tab->grab().toImage().pixelColor(edge);
    // Three different colours show that the half-way state is really painted and that the look
    // does not jump at either end.
    EXPECT_NE(middle, rest);
    EXPECT_NE(middle, end);
    EXPECT_NE(end, rest);
}

TEST_F(ShelfTabTest, WithReducedMotionRowsAndTheDropLookShowAtOnce)
{
    // Set before open(), since the tab starts its entrance as it is shown.
    reduceMotion = true;
    controller.add(ShelfFile{makeFile(QStringLiteral("a.txt"), "x")});
    settle();
    tab = open();
    EXPECT_FALSE(tab->entrance()->isRunning());
    EXPECT_EQ(tab->rows().front()->graphicsEffect(), nullptr);
    QMimeData text;
    text.setText(QStringLiteral("x"));
    QDragEnterEvent enter(QPoint(200, 150), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tab.get(), &enter);
    // Not running is not enough, as the look could also have been left at rest; the value of 1.0
    // shows it is fully on.
    EXPECT_NE(tab->hoverMotion()->state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(tab->hoverMotion()->currentValue().toDouble(), 1.0);
}

} // namespace

namespace {

/// What assistive technologies meet of `object`: role, name and focusability
/// of it and of everything below it, depth first.
QStringList heardFrom(QObject *object)
{
    // Each node gives one line: two spaces for each level, the role as a number, the name and,
    // where it applies, "(focusable)". The walk is a std::function because a lambda stored with
    // auto cannot call itself by name.
    QStringList heard;
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *node, int depth) {
        heard.append(QString(depth * 2, QLatin1Char(' ')) + QString::number(int(node->role())) + QLatin1Char(' ')
                     + node->text(QAccessible::Name) + (node->state().focusable ? QStringLiteral(" (focusable)") : QString()));
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface *child = node->child(i))
                walk(child, depth + 1);
    };
    // `object` must have an accessible interface, since the walk reads its role straight away.
    walk(QAccessible::queryAccessibleInterface(object), 0);
    return heard;
}

// Pointing at a row eases the kit's hover card in over 0.15 s (raised fill,
// accent border, lift) and leaving eases it back; the card is only the row's
// face, so a screen reader meets the row as it did without it.
TEST_F(ShelfTabTest, ARowEasesIntoTheKitsHoverCardAndIsHeardAsBefore)
{
    controller.add(ShelfFile{makeFile(QStringLiteral("a.txt"), "x")});
    settle();
    tab = open();
    // Ends the entrance first; a row still fading in would change the colours compared below.
    tab->entrance()->clock()->setCurrentTime(tab->entrance()->clock()->duration());
    QWidget *row = tab->rows().front();
    auto *card = row->findChild<ferrick::design::DSHoverCard *>();
    ASSERT_TRUE(card) << "the row is drawn by the kit's hover card";
    EXPECT_EQ(card->geometry(), row->rect());
    // Inside the face, left of the icon tile: the card's fill.
    const QPoint fill(ferrick::design::DSHoverCard::liftRoomX + 3, row->height() / 2);
    // Draws the row afresh at every call, so it shows the state of the animation at that moment.
    const auto sample = [&] { return row->grab().toImage().pixelColor(fill); };
    const QColor rest = sample();

    QEnterEvent enter{QPointF(fill), QPointF(fill), QPointF(row->mapToGlobal(fill))};
    // The event goes to the row, not to the card, so the row has to pass the hover on.
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(card->isHovering());
    QVariantAnimation *ease = card->hoverAnimation();
    ASSERT_EQ(ease->state(), QAbstractAnimation::Running);
    EXPECT_EQ(ease->duration(), 150);
    ease->setCurrentTime(75);
    EXPECT_GT(card->hoverProgress(), 0.5) << "ease-out: past half way at half time";
    EXPECT_LT(card->hoverProgress(), 1.0);
    const QColor middle = sample();
    ease->setCurrentTime(150);
    const QColor hovered = sample();
    // As with the drop look, the middle colour must differ from both ends, or the change would be
    // a jump.
    EXPECT_NE(middle, rest);
    EXPECT_NE(middle, hovered);
    EXPECT_NE(hovered, rest);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(card->isHovering());
    ASSERT_EQ(ease->state(), QAbstractAnimation::Running) << "leaving eases back too";
    ease->setCurrentTime(ease->duration());
    EXPECT_EQ(sample(), rest);

    // The row's two buttons are reached by the keyboard as well.
    const QStringList heard{QStringLiteral("%1 ").arg(int(QAccessible::Client)),
                            QStringLiteral("  %1 a.txt").arg(int(QAccessible::StaticText)),
                            QStringLiteral("  %1 File").arg(int(QAccessible::StaticText)),
                            QStringLiteral("  %1 More actions for a.txt (focusable)").arg(int(QAccessible::Button)),
                            QStringLiteral("  %1 Remove a.txt from shelf (focusable)").arg(int(QAccessible::Button))};
    // The row itself has no name, so its line ends in the space after the role. The texts and
    // buttons come directly below it, with no line for the card, and the order is the one a screen
    // reader would follow.
    EXPECT_EQ(heardFrom(row), heard);
}

// Remove and Clear shrink to 0.96 and dim to 0.9 while pressed, eased over
// 0.12 s into and out of the pressed look, and still act on release.
TEST_F(ShelfTabTest, RemoveAndClearEaseIntoAndOutOfThePressedLook)
{
    // The note is added last and removed first, which leaves the file for Clear: the counts are 1
    // and then 0, so the order of the two cases matters.
    controller.add(ShelfFile{makeFile(QStringLiteral("a.txt"), "x")});
    controller.add(ShelfText{QStringLiteral("note")});
    settle();
    struct Case {
        QString name;
        int leftAfter;
    };
    for (const Case &press : {Case{QStringLiteral("Remove note from shelf"), 1}, Case{QStringLiteral("Clear all shelf items"), 0}}) {
        SCOPED_TRACE(press.name.toStdString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the rows a change replaced
        ferrick::design::DSPressableButton *button = nullptr;
        // Looked up again for each case, since the first one changes the shelf and its rows are
        // rebuilt.
        for (auto *candidate : tab->findChildren<ferrick::design::DSPressableButton *>())
            if (candidate->accessibleName() == press.name)
                button = candidate;
        ASSERT_TRUE(button) << "drawn with the kit's pressable style";
        // The look at rest, to compare with the fully pressed one.
        const QImage released = button->grab().toImage();
        const QPointF centre = QRectF(button->rect()).center();
        QMouseEvent down(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(button, &down);
        QVariantAnimation *ease = button->pressAnimation();
        ASSERT_EQ(ease->state(), QAbstractAnimation::Running);
        EXPECT_EQ(ease->duration(), 120);
        ease->setCurrentTime(60);
        EXPECT_GT(button->pressProgress(), 0.5) << "ease-out: past half way at half time";
        EXPECT_LT(button->pressProgress(), 1.0);
        ease->setCurrentTime(120);
        EXPECT_NE(button->grab().toImage(), released) << "shrunk and dimmed";

        // On a release the button no longer counts among those held down, hence NoButton.
        QMouseEvent up(QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(button, &up);
        ASSERT_EQ(ease->state(), QAbstractAnimation::Running) << "and eased back out";
        ease->setCurrentTime(60);
        // Half-way through the release the progress is already below a half, as the easing is
        // quick at first in this direction too.
        EXPECT_GT(button->pressProgress(), 0.0);
        EXPECT_LT(button->pressProgress(), 0.5);
        // The animation is read before this, because letting events run may rebuild the rows and
        // take the button with them.
        settle();
        EXPECT_EQ(controller.count(), press.leftAfter);
    }
}

} // namespace

namespace {

// The hub builds the tab and then places it: once in a Sarang panel, Clear is
// as wide as its text in Sarang's font and the rows' cards draw Sarang's
// frames without a shadow, not the look of where they were made.
TEST_F(ShelfTabTest, PlacedInAPanelTheRowsAndClearTakeThePanelsStyle)
{
    controller.add(ShelfText{QStringLiteral("note")});
    settle();
    QWidget panel;
    ferrick::design::DesignEnvironment sarang;
    sarang.style = ferrick::design::StyleKey::Sarang;
    // The style is installed on the panel alone; the tab has to pick it up from its parent.
    ferrick::design::DesignScope::install(&panel)->setEnvironment(sarang);
    ShelfTabServices services;
    services.reducesMotion = [] { return true; };
    // Made without a parent, so it starts outside the panel's style. Adding it to the layout makes
    // the panel its parent and its owner, so it is not deleted here.
    auto *placed = new ShelfTab(controller, std::move(services));
    auto *layout = new QVBoxLayout(&panel);
    layout->addWidget(placed);
    panel.resize(420, 300);
    panel.show();
    settle();

    QAbstractButton *clear = nullptr;
    for (auto *button : placed->findChildren<QAbstractButton *>())
        if (button->accessibleName() == QStringLiteral("Clear all shelf items"))
            clear = button;
    ASSERT_TRUE(clear);
    // Measured in the panel's own environment. A button that kept the width for the font it was
    // made with could cut the word short.
    const QSizeF text = ferrick::design::DSKit::textSize(
        ferrick::design::DSKit::font(ferrick::design::DSFont::text(11, 500), sarang), QStringLiteral("Clear"));
    EXPECT_GE(clear->width(), text.width()) << "the whole word shows";
    ASSERT_EQ(placed->rows().size(), 1);
    // The shadow would be a graphics effect on the card, so having none is how a frame without a
    // shadow shows here.
    EXPECT_EQ(placed->rows().front()->findChild<ferrick::design::DSHoverCard *>()->graphicsEffect(), nullptr)
        << "Sarang draws frames instead of shadows";
}

} // namespace
