// The file shelf as a person meets it: files, text, an image and a web link
// dragged from another program onto the notch open the hub on the Shelf tab
// with one row each, newest first; a row dragged out onto another program
// hands it a private copy of the file; copied images and new screenshots join
// the shelf while its module is on. Observed through the shelf's
// test-control snapshot and screenshots. The PDF tools write beside the
// source and each output passes `qpdf --check`; Show in Files, Quick Look and
// Send via Bluetooth reach stand-ins of the desktop's services; the sweep of old drag-out copies
// keeps what is younger than a day.
#include "AccessibilityBus.h"
#include "AccessibleCase.h"
#include "FileWait.h"
#include "ModuleFolderCopy.h"
#include "PrivateDesktopTest.h"
#include "SpeechCase.h"
#include "TargetPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
/// Where the Shelf tab's first row is below the top of the open hub, and the distance between rows.
constexpr int rowTop = 181;
constexpr int rowPitch = 54;

class OndrelShelf : public PrivateDesktopTest
{
protected:
    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        QFile::remove(snapshotPath(QStringLiteral("shelf")));
        ASSERT_TRUE(writeDefault(QStringLiteral("FKTestShelfControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    }

    OndrelProcess &startOndrelAndWait(QMap<QString, QString> environment = {})
    {
        environment.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32"));
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
        EXPECT_TRUE(ondrel.isStarted());
        m_ondrelPid = ondrel.pid();
        EXPECT_TRUE(waitForLaunched(ondrel.pid()));
        EXPECT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.contains(QStringLiteral("itemCount")); }));
        return ondrel;
    }

    std::optional<QJsonObject> waitForSnapshot(const std::function<bool(const QJsonObject &)> &matches)
    {
        return waitForJsonObject(snapshotPath(QStringLiteral("shelf")), matches, deadline);
    }

    static QStringList rows(const QJsonObject &snapshot)
    {
        QStringList rows;
        for (const QJsonValue &item : snapshot.value(QStringLiteral("items")).toArray())
            rows.append(item[QStringLiteral("kind")].toString() + QLatin1Char(':') + item[QStringLiteral("name")].toString());
        return rows;
    }

    QString makeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = desktop().rootPath() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    /// A one-page text PDF with room to compress.
    static QByteArray onePagePDF()
    {
        const QByteArray padding(4000, ' ');
        const QByteArray content = "BT /F1 24 Tf 20 100 Td (Quarterly report) Tj ET" + padding;
        return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
               "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
               "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 4 0 R>>endobj\n"
               "4 0 obj<</Length "
            + QByteArray::number(content.size()) + ">>stream\n" + content + "\nendstream endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
    }

    /// Starts the fixture and waits until its window is in front.
    std::pair<std::unique_ptr<SpawnedProgram>, QRect> startFixture(const QStringList &arguments, const QString &logName)
    {
        QString error;
        auto fixture = desktop().startProgram(QStringLiteral(ONDREL_E2E_SHELF_DRAG_FIXTURE), arguments, logName, {},
                                              &error);
        EXPECT_TRUE(fixture) << error.toStdString();
        if (!fixture)
            return {};
        EXPECT_TRUE(waitForLineInFile(desktop().logsPath() + QLatin1Char('/') + logName + QStringLiteral(".out"),
                                      [](const QString &line) { return line == QStringLiteral("ready"); }, deadline));
        const pid_t pid = fixture->pid();
        const auto window = windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; }, deadline);
        EXPECT_TRUE(window);
        return {std::move(fixture), window ? window->geometry : QRect()};
    }

    /// Presses in `from`, moves at the pace of a hand to `to`, rests there and releases.
    void dragAndDrop(const QPoint &from, const QPoint &to)
    {
        input().moveTo(from);
        input().press();
        QPoint at = from;
        const int steps = std::max(1, int(std::hypot(to.x() - from.x(), to.y() - from.y()) / 8));
        for (int i = 1; i <= steps; ++i) {
            at = from + (to - from) * i / steps;
            input().moveTo(at);
            std::this_thread::sleep_for(10ms);
        }
        // A few small moves over the target, as a hand does before letting go.
        for (int i = 0; i < 6; ++i) {
            input().moveTo(to + QPoint(i % 2, 0));
            std::this_thread::sleep_for(50ms);
        }
        input().release();
    }

    /// Sends one command to the shelf's test channel over the session bus.
    bool sendCommand(const QString &cmd, const QString &key = {}, const QString &value = {})
    {
        QList<std::pair<QString, QString>> entries{{QStringLiteral("cmd"), cmd}};
        if (!key.isEmpty())
            entries.append({key, value});
        return sendTestCommand(QStringLiteral("shelf"), entries);
    }

    /// Opens the hub on the shelf with a click on the notch; gives the point of its top row.
    QPoint openShelf(pid_t pid)
    {
        const auto notch = hubWindow(pid);
        EXPECT_TRUE(notch);
        if (!notch)
            return {};
        input().clickAt(notch->geometry.center());
        EXPECT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("panelOpen")).toBool(); }));
        const auto panel = hubWindow(pid);
        EXPECT_TRUE(panel);
        // The open panel takes the keys, which its menus then get.
        EXPECT_TRUE(panel && windows().waitUntil([&] { return windows().hasInputFocus(*panel); }, deadline));
        return panel ? QPoint(panel->geometry.center().x() - 150, panel->geometry.top() + rowTop) : QPoint();
    }

    /// Right-clicks a row and chooses the menu entry `downs` arrow presses down.
    void chooseRowMenuEntry(const QPoint &row, int downs)
    {
        // The menu opens with its corner at the click: keys go to it once it shows.
        const pid_t pid = m_ondrelPid;
        const auto isMenu = [row, pid](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.geometry.contains(row + QPoint(4, 4)) && w.geometry.height() > 60
                && w.geometry.height() < 400 && w.geometry.width() < 400;
        };
        // The row answers once the panel has come to rest under the pointer. A click that
        // opened nothing of Ondrel's (no popup of any size shows) is given again; one that
        // reached the desktop behind (the window manager's own menu shows) is closed first.
        ASSERT_TRUE(waitUntilStill(QRect(row - QPoint(150, 20), QSize(300, 40))));
        const auto isAnyPopup = [pid](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.isOverrideRedirect && w.geometry.height() > 20;
        };
        const auto isDesktopMenu = [row, pid](const WindowInfo &w) {
            return w.pid != pid && w.isViewable && w.isOverrideRedirect && w.geometry.contains(row + QPoint(4, 4));
        };
        std::optional<WindowInfo> menu;
        for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
            if (attempt > 0 && windows().waitForWindow(isAnyPopup, 0s)) {
                menu = windows().waitForWindow(isMenu, deadline);
                break;
            }
            if (attempt > 0 && windows().waitForWindow(isDesktopMenu, 0s)) {
                ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
                ASSERT_TRUE(windows().waitForNoWindow(isDesktopMenu, deadline));
            }
            input().clickAt(row, DesktopInput::Button::Right);
            menu = windows().waitForWindow(isMenu, attempt < 2 ? 10s : deadline);
        }
        ASSERT_TRUE(menu) << windows().describeAll().toStdString();
        ASSERT_TRUE(walkMenu(*menu, QStringLiteral("Down"), downs)) << "the menu did not follow the arrow key";
        ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
        ASSERT_TRUE(windows().waitForNoWindow(isMenu, deadline));
    }

    /// Drops a file through the test channel and gives its item's id.
    QString dropAndWait(const QString &path)
    {
        if (!sendCommand(QStringLiteral("drop"), QStringLiteral("path"), path))
            return {};
        const auto dropped = waitForSnapshot([&](const QJsonObject &s) {
            for (const QJsonValue &item : s.value(QStringLiteral("items")).toArray())
                if (item[QStringLiteral("path")].toString() == path)
                    return true;
            return false;
        });
        if (!dropped)
            return {};
        for (const QJsonValue &item : dropped->value(QStringLiteral("items")).toArray())
            if (item[QStringLiteral("path")].toString() == path)
                return item[QStringLiteral("uuid")].toString();
        return {};
    }

    /// Runs a PDF action through the test channel and gives the run's snapshot.
    std::optional<QJsonObject> runPDF(const QString &action, const QString &uuid)
    {
        // The previous snapshot is cleared so the run's own one is read.
        QFile::remove(snapshotPath(QStringLiteral("shelf")));
        if (!sendCommand(QStringLiteral("pdfRun"), QStringLiteral("uuid"), uuid + QStringLiteral(",action,") + action))
            return std::nullopt;
        return waitForSnapshot([&](const QJsonObject &s) {
            return s.value(QStringLiteral("command")).toString() == QStringLiteral("pdfRun")
                && s.value(QStringLiteral("uuid")).toString() == uuid;
        });
    }

    /// Waits until Ondrel's alert window shows and stands still, and saves a screenshot under `label`.
    void expectAlertShown(pid_t pid, const QString &label)
    {
        const auto alert = windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.hasWindowType("_NET_WM_WINDOW_TYPE_DIALOG"); },
            deadline);
        EXPECT_TRUE(alert) << windows().describeAll().toStdString();
        if (alert)
            EXPECT_TRUE(waitUntilStill(alert->geometry));
        saveScreenshot(label);
    }

    std::optional<WindowInfo> hubWindow(pid_t pid)
    {
        const QRect screen = desktop().monitorGeometries().first();
        return windows().waitForWindow(
            [&](const WindowInfo &w) {
                return w.pid == pid && w.isViewable && w.isFrameless()
                    && std::abs(w.geometry.center().x() - screen.center().x()) <= 2 && w.geometry.top() <= screen.top() + 4;
            },
            deadline);
    }

    /// The running Ondrel's process, whose popups the row menu cases look for.
    pid_t m_ondrelPid = 0;
};

TEST_F(OndrelShelf, ThingsDraggedOntoTheNotchBecomeShelfRowsNewestFirst)
{
    OndrelProcess &ondrel = startOndrelAndWait();
    const auto notch = hubWindow(ondrel.pid());
    ASSERT_TRUE(notch) << windows().describeAll().toStdString();

    const QString first = makeFile(QStringLiteral("first.txt"), "one");
    const QString second = makeFile(QStringLiteral("second.pdf"), "%PDF-1.4 two");
    auto [files, filesWindow] = startFixture({QStringLiteral("--files"), first, second}, QStringLiteral("drag-files"));
    ASSERT_FALSE(filesWindow.isEmpty());
    dragAndDrop(filesWindow.center(), notch->geometry.center());

    const auto opened = waitForSnapshot([](const QJsonObject &s) {
        return s.value(QStringLiteral("itemCount")).toInt() == 2 && s.value(QStringLiteral("panelOpen")).toBool();
    });
    saveScreenshot(QStringLiteral("shelf-two-files"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->value(QStringLiteral("selectedTab")).toString(), QStringLiteral("Shelf"));
    EXPECT_EQ(rows(*opened), (QStringList{QStringLiteral("file:second.pdf"), QStringLiteral("file:first.txt")}));
    files.reset();

    // Text, an image and a web link dropped on the open Shelf tab.
    const auto panel = hubWindow(ondrel.pid());
    ASSERT_TRUE(panel);
    const QPoint onTab = panel->geometry.center();
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    const QString png = desktop().rootPath() + QStringLiteral("/picture.png");
    ASSERT_TRUE(image.save(png));
    const QList<std::pair<QStringList, QString>> drags{
        {{QStringLiteral("--text"), QStringLiteral("A note to keep")}, QStringLiteral("drag-text")},
        {{QStringLiteral("--png"), png}, QStringLiteral("drag-png")},
        {{QStringLiteral("--link"), QStringLiteral("https://example.org/page")}, QStringLiteral("drag-link")},
    };
    int expected = 2;
    for (const auto &[arguments, logName] : drags) {
        auto [fixture, window] = startFixture(arguments, logName);
        ASSERT_FALSE(window.isEmpty());
        dragAndDrop(window.center(), onTab);
        ++expected;
        ASSERT_TRUE(waitForSnapshot(
            [expected](const QJsonObject &s) { return s.value(QStringLiteral("itemCount")).toInt() == expected; }))
            << logName.toStdString();
    }
    const auto all = waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("itemCount")).toInt() == 5; });
    ASSERT_TRUE(all);
    saveScreenshot(QStringLiteral("shelf-five-rows"));
    EXPECT_EQ(rows(*all), (QStringList{QStringLiteral("text:https://example.org/page"), QStringLiteral("image:Image.png"),
                                       QStringLiteral("text:A note to keep"), QStringLiteral("file:second.pdf"),
                                       QStringLiteral("file:first.txt")}));
}

TEST_F(OndrelShelf, ARowDraggedOutHandsOverAPrivateCopyAndAMissingFileDropsNothing)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.shelf.removeAfterDragOut"), QStringLiteral("-bool"),
                             QStringLiteral("true")));
    OndrelProcess &ondrel = startOndrelAndWait();
    const QString report = makeFile(QStringLiteral("report.pdf"), "%PDF-1.4 the report");
    const QString gone = makeFile(QStringLiteral("gone.txt"), "soon gone");
    ASSERT_TRUE(sendCommand(QStringLiteral("drop"), QStringLiteral("path"), report));
    ASSERT_TRUE(sendCommand(QStringLiteral("drop"), QStringLiteral("path"), gone));
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("itemCount")).toInt() == 2; }));
    ASSERT_TRUE(QFile::remove(gone));

    // The program to drop on is open first: a window that comes to the front closes the hub.
    const QString received = desktop().rootPath() + QStringLiteral("/received.json");
    auto [receiver, target] = startFixture({QStringLiteral("--receive"), received}, QStringLiteral("receiver"));
    ASSERT_FALSE(target.isEmpty());

    // A click on the notch opens the hub on the shelf, which changed since it last closed.
    const auto notch = hubWindow(ondrel.pid());
    ASSERT_TRUE(notch);
    input().clickAt(notch->geometry.center());
    const auto open = waitForSnapshot([](const QJsonObject &s) {
        return s.value(QStringLiteral("panelOpen")).toBool() && s.value(QStringLiteral("selectedTab")).toString() == QStringLiteral("Shelf");
    });
    ASSERT_TRUE(open);
    const auto panel = hubWindow(ondrel.pid());
    ASSERT_TRUE(panel);
    // The rows of the Shelf tab: gone.txt first, report.pdf below it.
    const QPoint goneRow(panel->geometry.center().x() - 150, panel->geometry.top() + rowTop);
    const QPoint reportRow = goneRow + QPoint(0, rowPitch);
    saveScreenshot(QStringLiteral("shelf-before-drag-out"));

    dragAndDrop(reportRow, target.center());
    ASSERT_TRUE(waitForLineInFile(desktop().logsPath() + QStringLiteral("/receiver.out"),
                                  [](const QString &line) { return line == QStringLiteral("received"); }, deadline));
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject drop = QJsonDocument::fromJson(file.readAll()).object();
    const QString copy = drop.value(QStringLiteral("path")).toString();
    EXPECT_TRUE(copy.contains(QStringLiteral("/app.ferrick.shelf-dragout/"))) << copy.toStdString();
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("report.pdf"));
    EXPECT_NE(copy, report);
    EXPECT_EQ(drop.value(QStringLiteral("format")).toString(), QStringLiteral("application/pdf"));
    EXPECT_EQ(QByteArray::fromBase64(drop.value(QStringLiteral("bytes")).toString().toLatin1()),
              QByteArray("%PDF-1.4 the report"));
    // Removal after a successful drag-out is on: the row leaves the shelf.
    const auto after = waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("itemCount")).toInt() == 1; });
    ASSERT_TRUE(after);
    EXPECT_EQ(rows(*after), QStringList{QStringLiteral("file:gone.txt")});

    // The deleted file's row: no drag starts, the row stays and is outlined in red.
    QFile::remove(received);
    dragAndDrop(goneRow, target.center());
    saveScreenshot(QStringLiteral("shelf-missing-file"));
    const auto still = waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("itemCount")).toInt() == 1; });
    ASSERT_TRUE(still);
    EXPECT_FALSE(QFile::exists(received));
}

/// The drag-out copies of the file named `name`, under both roots a copy may go to.
QStringList dragOutCopies(const PrivateDesktop &desktop, const QString &name)
{
    QStringList copies;
    for (const QString &root : {desktop.runtimeDirectory(), desktop.cacheHome()}) {
        const QDir folder(root + QStringLiteral("/app.ferrick.shelf-dragout"));
        for (const QString &drag : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFileInfo::exists(folder.filePath(drag + QLatin1Char('/') + name)))
                copies.append(folder.filePath(drag + QLatin1Char('/') + name));
    }
    return copies;
}

// A large file's private copy takes long (tens of seconds on a slow disk):
// the drag begins at once while the copy is made, the hub answers meanwhile
// (a file dropped on it becomes a row), and the drag lands in the program it
// is let go over once the copy is whole. Quitting during a copy stops it and
// leaves no half copy behind.
// Off in the regular run. In 45 runs at a load of 29 to 49 on 8 cores (about
// half of them with six more processor-bound programs) the drag, the drop and
// the quit held in every run where the drag began, and no stall was the
// shelf's work. What still fails:
// - in 3 of the first 13 runs no drag began within the deadline (the press on
//   the row led to no drag and no copy; no long stall around it), for a cause
//   not yet found; none in the 32 runs since;
// - a repaint of the hub (an update request or a paint, 355 to 630 ms, 22 to
//   41 ms of it on a processor) while the display server waits for one: when
//   most looks find the main thread runnable (or in a futex while the X
//   reader thread is not seen reading), the display server's wait is not
//   taken off, and the rest passes 250 ms (5 of the last 32 runs);
// - the desktop's input sources, read by a GSettings key watch only after the
//   launch, held the main thread 526 ms once (a futex wait; about 200 ms
//   twice more): the one observer of a key that works on a change is the
//   keyboard controller's refresh, which reads the layouts with X round trips
//   of its own connection on the main thread.
// Run it with --gtest_also_run_disabled_tests.
TEST_F(OndrelShelf, DISABLED_DraggingOutATwoGigabyteFileBeginsAtOnceAndTheHubAnswersWhileItIsCopied)
{
    // A desktop session's accessibility bus runs before its programs start.
    // Without one, Ondrel's first bus call starts it, and when its name comes
    // after the launch Qt's accessibility bridge reads the bus's state with
    // blocking calls on the main thread (up to 919 ms under load): the
    // desktop's stand-in, not the program's.
    AccessibilityBus accessibility(desktop(), false);
    if (accessibility.lacksProgram())
        GTEST_SKIP() << accessibility.failure().toStdString();
    ASSERT_TRUE(accessibility.isRunning()) << accessibility.failure().toStdString();
    OndrelProcess &ondrel = startOndrelAndWait();
    const qint64 size = qint64(2) << 30;
    const QString big = desktop().rootPath() + QStringLiteral("/big.bin");
    // A failed case keeps the private desktop's files: its copies (2 GiB
    // each, written out in full) go whatever the outcome.
    const auto removeCopies = qScopeGuard([this] {
        for (const QString &root : {desktop().runtimeDirectory(), desktop().cacheHome()})
            QDir(root + QStringLiteral("/app.ferrick.shelf-dragout")).removeRecursively();
    });
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size)); // sparse: no disk taken
    }
    ASSERT_FALSE(dropAndWait(big).isEmpty());
    // The program to drop on is open first: a window that comes to the front closes the hub.
    const QString received = desktop().rootPath() + QStringLiteral("/received.json");
    auto [receiver, target] = startFixture({QStringLiteral("--receive"), received}, QStringLiteral("receiver"));
    ASSERT_FALSE(target.isEmpty());
    const QPoint row = openShelf(ondrel.pid());
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitUntilStill(QRect(row - QPoint(150, 20), QSize(300, 40))));

    // Pressed on the row and moved a little, as a hand starts a drag.
    const auto startDrag = [&](const QPoint &from) {
        input().moveTo(from);
        input().press();
        for (int i = 1; i <= 8; ++i) {
            input().moveTo(from + QPoint(0, 4 * i));
            std::this_thread::sleep_for(10ms);
        }
        // A drag that has begun owns the drag-and-drop selection.
        return windows().waitUntil([&] { return windows().selectionOwner("XdndSelection").has_value(); }, deadline);
    };
    ASSERT_TRUE(startDrag(row)) << "no drag began: the hub is held by the copy";
    const QStringList copies = dragOutCopies(desktop(), QStringLiteral("big.bin"));
    ASSERT_EQ(copies.size(), 1) << copies.join(u' ').toStdString();
    const QString copy = copies.first();
    EXPECT_LT(QFileInfo(copy).size(), size) << "the drag began only once the whole file was copied";

    // The hub answers while the copy is made, the drag held: a file dropped on it becomes a row.
    ASSERT_FALSE(dropAndWait(makeFile(QStringLiteral("small.txt"), "small")).isEmpty());
    EXPECT_LT(QFileInfo(copy).size(), size) << "the copy had ended before the hub answered";

    // Carried over the other program and let go once the copy is whole: it lands there.
    const QPoint over = target.center();
    for (int i = 1; i <= 8; ++i) {
        input().moveTo(row + QPoint(0, 32) + (over - row - QPoint(0, 32)) * i / 8);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(windows().waitUntil([&] { return QFileInfo(copy).size() == size; }, 4 * deadline))
        << "the copy never became whole";
    for (int i = 0; i < 4; ++i) {
        input().moveTo(over + QPoint(i % 2, 0));
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(input().release());
    ASSERT_TRUE(waitForLineInFile(desktop().logsPath() + QStringLiteral("/receiver.out"),
                                  [](const QString &line) { return line == QStringLiteral("received"); }, deadline))
        << "the drop did not land";
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject drop = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(drop.value(QStringLiteral("path")).toString(), copy);

    // Dragged again (now the second row, below small.txt) and let go: the copy
    // goes on until Ondrel quits, which stops it and removes it.
    const QPoint second = row + QPoint(0, rowPitch);
    ASSERT_TRUE(waitUntilStill(QRect(second - QPoint(150, 20), QSize(300, 40))));
    ASSERT_TRUE(startDrag(second)) << "no second drag began";
    ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
    ASSERT_TRUE(input().release());
    ASSERT_TRUE(windows().waitUntil(
        [&] { return dragOutCopies(desktop(), QStringLiteral("big.bin")).size() == 2; }, deadline));
    ASSERT_TRUE(ondrel.waitUntilCatches(SIGTERM, deadline));
    ASSERT_TRUE(ondrel.terminate());
    ASSERT_TRUE(ondrel.waitForExit(deadline));
    EXPECT_EQ(dragOutCopies(desktop(), QStringLiteral("big.bin")), QStringList{copy}) << "a half copy was left behind";
}

TEST_F(OndrelShelf, CopiedImagesAndNewScreenshotsJoinTheShelfWhileItsModuleIsOn)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.shelf.putCopiedImages"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.shelf.hangScreenshots"), QStringLiteral("-bool"), QStringLiteral("true")));
    const QString pictures = desktop().rootPath() + QStringLiteral("/pictures");
    ASSERT_TRUE(QDir().mkpath(pictures + QStringLiteral("/Screenshots")));
    startOndrelAndWait({{QStringLiteral("XDG_PICTURES_DIR"), pictures}});

    // The same image copied twice: one row.
    QImage image(12, 9, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString png = desktop().rootPath() + QStringLiteral("/copied.png");
    ASSERT_TRUE(image.save(png));
    const QStringList copy{QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                           QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-i"), png};
    auto firstCopy = desktop().startProgram(QStringLiteral("xclip"), copy, QStringLiteral("xclip-1"));
    ASSERT_TRUE(firstCopy);
    const auto taken = waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("itemCount")).toInt() == 1; });
    ASSERT_TRUE(taken);
    EXPECT_EQ(rows(*taken), QStringList{QStringLiteral("image:Image.png")});
    EXPECT_EQ(taken->value(QStringLiteral("imageIntakeDecision")).toString(), QStringLiteral("added"));
    firstCopy.reset();
    auto secondCopy = desktop().startProgram(QStringLiteral("xclip"), copy, QStringLiteral("xclip-2"));
    ASSERT_TRUE(secondCopy);

    // A screenshot saved into the Screenshots folder: a row of its own (and still one image).
    ASSERT_TRUE(runOnDesktop(QStringLiteral("scrot"), {pictures + QStringLiteral("/Screenshots/first.png")}));
    const auto shot = waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("itemCount")).toInt() >= 2; });
    ASSERT_TRUE(shot);
    EXPECT_EQ(rows(*shot), (QStringList{QStringLiteral("file:first.png"), QStringLiteral("image:Image.png")}));
    EXPECT_EQ(shot->value(QStringLiteral("imageIntakeCount")).toInt(), 1);

    // Beside it, named as the desktop names screenshots.
    ASSERT_TRUE(runOnDesktop(QStringLiteral("scrot"), {pictures + QStringLiteral("/Screenshot third.png")}));
    const auto last = waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("itemCount")).toInt() >= 3; });
    ASSERT_TRUE(last);
    EXPECT_EQ(rows(*last), (QStringList{QStringLiteral("file:Screenshot third.png"), QStringLiteral("file:first.png"),
                                        QStringLiteral("image:Image.png")}));
}

TEST_F(OndrelShelf, NothingJoinsTheShelfWhileItsModuleIsOff)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.shelf.hangScreenshots"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.modules.off"), QStringLiteral("-array"), QStringLiteral("shelf")));
    const QString pictures = desktop().rootPath() + QStringLiteral("/pictures");
    ASSERT_TRUE(QDir().mkpath(pictures + QStringLiteral("/Screenshots")));
    startOndrelAndWait({{QStringLiteral("XDG_PICTURES_DIR"), pictures}});
    const QString shot = pictures + QStringLiteral("/Screenshots/off.png");
    ASSERT_TRUE(runOnDesktop(QStringLiteral("scrot"), {shot}));
    ASSERT_TRUE(sendCommand(QStringLiteral("locate"), QStringLiteral("path"), shot));
    const auto located = waitForSnapshot(
        [](const QJsonObject &s) { return s.value(QStringLiteral("command")).toString() == QStringLiteral("locate"); });
    ASSERT_TRUE(located);
    EXPECT_EQ(located->value(QStringLiteral("itemCount")).toInt(), 0);
    EXPECT_TRUE(located->value(QStringLiteral("locatedUUID")).isNull());
}

TEST_F(OndrelShelf, OtherProgramsAddFilesThroughTheOpenWithEntry)
{
    OndrelProcess &ondrel = startOndrelAndWait();
    const QString entry = desktop().dataHome() + QStringLiteral("/applications/app.ferrick.Ondrel.AddToShelf.desktop");
    const auto installed = waitForSnapshot(
        [](const QJsonObject &s) { return s.value(QStringLiteral("serviceInstalledAt")).toDouble() > 0; });
    ASSERT_TRUE(installed);
    ASSERT_TRUE(QFile::exists(entry));

    // The desktop's "Open With" with two files: both arrive and the hub opens on the shelf.
    const QString first = makeFile(QStringLiteral("minutes.txt"), "minutes");
    const QString second = makeFile(QStringLiteral("budget.ods"), "budget");
    ASSERT_TRUE(runOnDesktop(QStringLiteral("gio"), {QStringLiteral("launch"), entry, first, second}));
    // The service's outcome is written once its call has returned.
    const auto added = waitForSnapshot([](const QJsonObject &s) {
        return s.value(QStringLiteral("itemCount")).toInt() == 2 && s.value(QStringLiteral("panelOpen")).toBool()
            && s.value(QStringLiteral("serviceLastOutcome")).toString() != QStringLiteral("no-files");
    });
    ASSERT_TRUE(added);
    EXPECT_EQ(added->value(QStringLiteral("selectedTab")).toString(), QStringLiteral("Shelf"));
    EXPECT_EQ(rows(*added), (QStringList{QStringLiteral("file:budget.ods"), QStringLiteral("file:minutes.txt")}));
    EXPECT_EQ(added->value(QStringLiteral("serviceLastOutcome")).toString(), QStringLiteral("received"));
    EXPECT_EQ(added->value(QStringLiteral("serviceLastShelfDelta")).toInt(), 2);

    // Switched off by the test channel: the helper says why and fails.
    ASSERT_TRUE(sendCommand(QStringLiteral("suppressService"), QStringLiteral("value"), QStringLiteral("true")));
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("serviceSuppressed")).toBool(); }));
    QProcess helper;
    helper.setProcessEnvironment(desktop().environment());
    helper.start(macosDir() + QStringLiteral("/ondrel-add-to-shelf"), {first});
    ASSERT_TRUE(helper.waitForFinished(30'000));
    EXPECT_EQ(helper.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(helper.readAllStandardError())
                    .contains(QStringLiteral("Adding to the shelf is currently unavailable")));

    // Quitting takes the entry away.
    ASSERT_TRUE(ondrel.waitUntilCatches(SIGTERM, deadline));
    ASSERT_TRUE(ondrel.terminate());
    ASSERT_TRUE(ondrel.waitForExit(deadline));
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(OndrelShelf, PipesDevicesAndKernelFilesStayOffTheShelfAndDashDashEndsTheHelpersOptions)
{
    OndrelProcess &ondrel = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    const QString pipe = desktop().rootPath() + QStringLiteral("/pipe.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    // Dropped: refused, and the shelf stays as it was.
    QFile::remove(snapshotPath(QStringLiteral("shelf")));
    ASSERT_TRUE(sendCommand(QStringLiteral("drop"), QStringLiteral("path"), pipe));
    const auto dropped = waitForSnapshot(
        [](const QJsonObject &s) { return s.value(QStringLiteral("command")).toString() == QStringLiteral("drop"); });
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(dropped->value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(dropped->value(QStringLiteral("itemCount")).toInt(), 0);

    // Through the Open With helper, after "--": the helper says nothing could be added.
    const auto runHelper = [this](const QStringList &arguments) {
        auto helper = std::make_unique<QProcess>();
        helper->setProcessEnvironment(desktop().environment());
        helper->start(macosDir() + QStringLiteral("/ondrel-add-to-shelf"), arguments);
        EXPECT_TRUE(helper->waitForFinished(30'000));
        return helper;
    };
    const auto refused = runHelper({QStringLiteral("--"), pipe, QStringLiteral("/dev/zero"), QStringLiteral("/proc/self/status")});
    EXPECT_EQ(refused->exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(refused->readAllStandardError()).contains(QStringLiteral("could not be added")));

    // "--" itself is no file; a name starting with "-" goes after it, and an option before it is refused.
    const QString dashed = makeFile(QStringLiteral("-minutes.txt"), "minutes");
    EXPECT_EQ(runHelper({QStringLiteral("-minutes.txt")})->exitCode(), 2);
    const auto added = runHelper({QStringLiteral("--"), dashed});
    EXPECT_EQ(added->exitCode(), 0) << added->readAllStandardError().toStdString();
    const auto shelf = waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("itemCount")).toInt() == 1; });
    ASSERT_TRUE(shelf);
    EXPECT_EQ(rows(*shelf), QStringList{QStringLiteral("file:-minutes.txt")});

    // Nothing was left waiting on the pipe: Ondrel ends at once when told.
    ASSERT_TRUE(ondrel.waitUntilCatches(SIGTERM, deadline));
    ASSERT_TRUE(ondrel.terminate());
    ASSERT_TRUE(ondrel.waitForExit(deadline));
}

TEST_F(OndrelShelf, ThePDFToolsWriteBesideTheSourceAndRefuseALockedFile)
{
    OndrelProcess &ondrel = startOndrelAndWait();
    // Sources made with qpdf: a one-page text PDF with room to compress, then
    // three- and two-page documents of it and a password-protected copy.
    const QString folder = desktop().rootPath() + QStringLiteral("/papers");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString base = makeFile(QStringLiteral("papers/base.pdf"), onePagePDF());
    const QString report = folder + QStringLiteral("/Report.pdf");
    const QString other = folder + QStringLiteral("/Other.pdf");
    const QString locked = folder + QStringLiteral("/Locked.pdf");
    ASSERT_TRUE(runOnDesktop(QStringLiteral("qpdf"), {QStringLiteral("--warning-exit-0"), QStringLiteral("--compress-streams=n"), QStringLiteral("--empty"),
                                                      QStringLiteral("--pages"), base, base, base, QStringLiteral("--"), report}));
    ASSERT_TRUE(runOnDesktop(QStringLiteral("qpdf"),
                             {QStringLiteral("--warning-exit-0"), QStringLiteral("--empty"), QStringLiteral("--pages"), base,
                              base, QStringLiteral("--"), other}));
    ASSERT_TRUE(runOnDesktop(QStringLiteral("qpdf"), {QStringLiteral("--warning-exit-0"), QStringLiteral("--encrypt"), QStringLiteral("user"),
                                                      QStringLiteral("owner"), QStringLiteral("256"), QStringLiteral("--"),
                                                      base, locked}));
    ASSERT_TRUE(QFile::remove(base));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString first = folder + QStringLiteral("/first.png");
    const QString second = folder + QStringLiteral("/second.png");
    ASSERT_TRUE(image.save(first));
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.scaled(48, 64).save(second));

    dropAndWait(first);
    const QString secondID = dropAndWait(second);
    dropAndWait(other);
    const QString reportID = dropAndWait(report);
    ASSERT_FALSE(reportID.isEmpty() || secondID.isEmpty());

    ASSERT_TRUE(sendCommand(QStringLiteral("pdfActions"), QStringLiteral("uuid"), reportID));
    const auto offered = waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("command")).toString() == QStringLiteral("pdfActions"); });
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->value(QStringLiteral("pdfActions")).toArray().toVariantList(),
              (QVariantList{QStringLiteral("rotate"), QStringLiteral("compress"), QStringLiteral("split"), QStringLiteral("merge")}));

    // The row's menu as a person opens it: a right click on the newest row.
    const auto notch = hubWindow(ondrel.pid());
    ASSERT_TRUE(notch);
    input().clickAt(notch->geometry.center());
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("panelOpen")).toBool(); }));
    const auto panel = hubWindow(ondrel.pid());
    ASSERT_TRUE(panel);
    const QPoint reportRow(panel->geometry.center().x() - 150, panel->geometry.top() + rowTop);
    input().clickAt(reportRow, DesktopInput::Button::Right);
    const auto menu = windows().waitForWindow(
        [&](const WindowInfo &w) { return w.pid == ondrel.pid() && w.isViewable && w.geometry.contains(reportRow + QPoint(4, 4)) && w.geometry.height() > 100 && w.geometry.height() < 400; },
        deadline);
    EXPECT_TRUE(menu) << windows().describeAll().toStdString();
    if (menu)
        EXPECT_TRUE(waitUntilStill(menu->geometry));
    saveScreenshot(QStringLiteral("shelf-pdf-menu"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));

    const auto checks = [this](const QString &path) {
        return runOnDesktop(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    };
    struct Run {
        QString action;
        QString uuid;
        QString result;
        QString flash;
    };
    const QList<Run> runs{
        {QStringLiteral("rotate"), reportID, folder + QStringLiteral("/Report rotated.pdf"), QStringLiteral("\u2713 Rotated")},
        {QStringLiteral("compress"), reportID, folder + QStringLiteral("/Report compressed.pdf"), QStringLiteral("\u2713 Compressed ")},
        {QStringLiteral("split"), reportID, folder + QStringLiteral("/Report pages/Report - 3.pdf"), QStringLiteral("\u2713 Split into 3 pages")},
        {QStringLiteral("merge"), reportID, folder + QStringLiteral("/Report merged.pdf"), QStringLiteral("\u2713 Merged ")},
        {QStringLiteral("combineImages"), secondID, folder + QStringLiteral("/second combined.pdf"), QStringLiteral("\u2713 2 images in one PDF")},
    };
    for (const Run &run : runs) {
        const auto done = runPDF(run.action, run.uuid);
        ASSERT_TRUE(done) << run.action.toStdString();
        EXPECT_TRUE(done->value(QStringLiteral("ok")).toBool()) << run.action.toStdString() << ' '
                                                                << done->value(QStringLiteral("lastAlertMessage")).toString().toStdString();
        EXPECT_EQ(done->value(QStringLiteral("resultPath")).toString(), run.result) << run.action.toStdString();
        EXPECT_TRUE(done->value(QStringLiteral("lastFlash")).toString().startsWith(run.flash))
            << done->value(QStringLiteral("lastFlash")).toString().toStdString();
        EXPECT_TRUE(checks(run.result)) << run.result.toStdString();
    }
    for (int page = 1; page <= 2; ++page)
        EXPECT_TRUE(checks(folder + QStringLiteral("/Report pages/Report - %1.pdf").arg(page)));

    // The locked file (not on the shelf before: a merge would have taken it in): an alert with the reason, and nothing written.
    const QString lockedID = dropAndWait(locked);
    ASSERT_FALSE(lockedID.isEmpty());
    const auto refused = runPDF(QStringLiteral("rotate"), lockedID);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(refused->value(QStringLiteral("lastAlertTitle")).toString(), QStringLiteral("Could not rotate Locked.pdf"));
    EXPECT_EQ(refused->value(QStringLiteral("lastAlertMessage")).toString(),
              QStringLiteral("Locked.pdf is locked. Open it with its password and save an unlocked copy first."));
    expectAlertShown(ondrel.pid(), QStringLiteral("shelf-pdf-locked-alert"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Locked rotated.pdf")));
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral(".shelf-pdf-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

/// A laptop's screen, on which the open hub reaches down over its middle.
class OndrelShelfOnALaptopScreen : public OndrelShelf
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.monitorSize = QSize(1366, 768);
        return options;
    }

    /// Drops a locked PDF and asks to rotate it: Ondrel refuses with an alert.
    void raiseTheLockedFileAlert()
    {
        const QString base = makeFile(QStringLiteral("base.pdf"), onePagePDF());
        const QString locked = desktop().rootPath() + QStringLiteral("/minutes.pdf");
        ASSERT_TRUE(runOnDesktop(QStringLiteral("qpdf"), {QStringLiteral("--warning-exit-0"), QStringLiteral("--encrypt"),
                                                          QStringLiteral("user"), QStringLiteral("owner"),
                                                          QStringLiteral("256"), QStringLiteral("--"), base, locked}));
        const QString lockedID = dropAndWait(locked);
        ASSERT_FALSE(lockedID.isEmpty());
        const auto refused = runPDF(QStringLiteral("rotate"), lockedID);
        ASSERT_TRUE(refused);
        ASSERT_EQ(refused->value(QStringLiteral("lastAlertTitle")).toString(), QStringLiteral("Could not rotate minutes.pdf"));
    }

    static bool isAlertOf(pid_t pid, const WindowInfo &w)
    {
        return w.pid == pid && w.isViewable && w.hasWindowType("_NET_WM_WINDOW_TYPE_DIALOG");
    }

    /// The alert of `pid`, once it stands still.
    std::optional<WindowInfo> waitForAlert(pid_t pid)
    {
        const auto alert = windows().waitForWindow([pid](const WindowInfo &w) { return isAlertOf(pid, w); }, deadline);
        EXPECT_TRUE(alert) << windows().describeAll().toStdString();
        if (alert)
            EXPECT_TRUE(waitUntilStill(alert->geometry));
        return alert;
    }

    /// The open hub reaches over the alert, and the window manager keeps the
    /// alert above it; a click on the alert's OK button then answers it.
    void expectAboveTheOpenHubAndAnswer(pid_t pid, const WindowInfo &alert, const QString &screenshot)
    {
        const QRect screen = desktop().monitorGeometries().first();
        const auto reachesOverTheAlert = [&](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.isFrameless()
                && std::abs(w.geometry.center().x() - screen.center().x()) <= 2
                && w.geometry.top() <= screen.top() + 4 && w.geometry.intersects(alert.geometry);
        };
        // An alert that the window manager gives the keys closes the hub, as
        // any turn elsewhere does; opened again, the hub comes up below it.
        std::optional<WindowInfo> hub;
        ASSERT_TRUE(windows().waitUntil(
            [&] {
                const QList<WindowInfo> shown = windows().topLevelWindows();
                const auto it = std::find_if(shown.begin(), shown.end(), reachesOverTheAlert);
                if (it != shown.end())
                    hub = *it;
                return hub || !readSnapshot(QStringLiteral("shelf")).value(QStringLiteral("panelOpen")).toBool();
            },
            deadline));
        if (!hub) {
            ASSERT_FALSE(openShelf(pid).isNull());
            hub = windows().waitForWindow(reachesOverTheAlert, deadline);
        }
        ASSERT_TRUE(hub) << alert.describe().toStdString() << '\n' << windows().describeAll().toStdString();
        const auto at = [](const QList<WindowInfo> &stack, const WindowInfo &wanted) {
            const auto it = std::find_if(stack.begin(), stack.end(), [&](const WindowInfo &w) { return w.id == wanted.id; });
            return it == stack.end() ? -1 : int(it - stack.begin());
        };
        const bool above = windows().waitUntil(
            [&] {
                const QList<WindowInfo> stack = windows().topLevelWindows();
                return at(stack, *hub) >= 0 && at(stack, alert) > at(stack, *hub);
            },
            deadline);
        saveScreenshot(screenshot);
        EXPECT_TRUE(above) << windows().describeAll().toStdString();

        // OK is the one button, at the alert's bottom right corner: its upper part,
        // which the hub would cover were the alert under it.
        const QPoint ok = alert.geometry.bottomRight() - QPoint(20 + 16, 16 + 20);
        input().clickAt(ok);
        EXPECT_TRUE(windows().waitForNoWindow([pid](const WindowInfo &w) { return isAlertOf(pid, w); }, deadline))
            << windows().describeAll().toStdString();
    }
};

// An alert raised while the hub is open shows whole above it, and a click on
// its OK button answers it.
TEST_F(OndrelShelfOnALaptopScreen, AnAlertRaisedWhileTheHubIsOpenShowsAboveItAndItsOKButtonAnswers)
{
    OndrelProcess &ondrel = startOndrelAndWait();
    const pid_t pid = ondrel.pid();
    ASSERT_FALSE(openShelf(pid).isNull());
    raiseTheLockedFileAlert();
    ASSERT_FALSE(HasFailure());
    const auto alert = waitForAlert(pid);
    ASSERT_TRUE(alert);
    expectAboveTheOpenHubAndAnswer(pid, *alert, QStringLiteral("shelf-alert-above-the-hub"));
}

// An alert raised while the hub is closed is not covered when the hub opens later.
TEST_F(OndrelShelfOnALaptopScreen, AnAlertRaisedBeforeTheHubOpensStaysAboveItOnceItOpens)
{
    OndrelProcess &ondrel = startOndrelAndWait();
    const pid_t pid = ondrel.pid();
    raiseTheLockedFileAlert();
    ASSERT_FALSE(HasFailure());
    const auto alert = waitForAlert(pid);
    ASSERT_TRUE(alert);
    ASSERT_FALSE(openShelf(pid).isNull());
    expectAboveTheOpenHubAndAnswer(pid, *alert, QStringLiteral("shelf-alert-above-the-later-hub"));
}

TEST_F(OndrelShelf, QuittingDuringAPDFJobStopsItAndLeavesNothingBesideTheSource)
{
    OndrelProcess &ondrel = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    // Thousands of pages, each written and flushed on its own: a split that runs a good while.
    constexpr int pageCount = 3000;
    QByteArray pdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                     "3 0 obj<</Length 13>>stream\nBT (p) Tj ET\nendstream endobj\n2 0 obj<</Type/Pages/Count "
        + QByteArray::number(pageCount) + "/Kids[";
    for (int i = 0; i < pageCount; ++i)
        pdf += QByteArray::number(10 + i) + " 0 R ";
    pdf += "]>>endobj\n";
    for (int i = 0; i < pageCount; ++i)
        pdf += QByteArray::number(10 + i) + " 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 3 0 R>>endobj\n";
    pdf += "trailer<</Root 1 0 R>>\n%%EOF\n";
    const QString folder = desktop().rootPath() + QStringLiteral("/long");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString id = dropAndWait(makeFile(QStringLiteral("long/Long.pdf"), pdf));
    ASSERT_FALSE(id.isEmpty());

    ASSERT_TRUE(sendCommand(QStringLiteral("pdfRun"), QStringLiteral("uuid"), id + QStringLiteral(",action,split")));
    const auto present = [&] {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    };
    ASSERT_TRUE(windows().waitUntil([&] { return !present().filter(QStringLiteral(".shelf-pdf-")).isEmpty(); }, deadline))
        << present().join(u' ').toStdString();
    ASSERT_TRUE(ondrel.waitUntilCatches(SIGTERM, deadline));
    ASSERT_TRUE(ondrel.terminate());
    ASSERT_TRUE(ondrel.waitForExit(deadline));
    const platform::ChildExitStatus status = *ondrel.exitStatus();
    EXPECT_EQ(status.kind, platform::ChildExitStatus::Kind::Exited)
        << status.description().toStdString() << "\n" << ondrel.standardError().right(4000).toStdString();
    // The job stopped at a page and took its staging folder with it before Ondrel ended.
    EXPECT_EQ(present(), QStringList{QStringLiteral("Long.pdf")});
}

/// The PDF tools' module cut short, as an interrupted copy leaves it: the
/// loader faulted inside it (SIGBUS) and Ondrel died with the shelf's rows.
TEST_F(OndrelShelf, ACutShortPDFModuleFailsRotateWithAnAlertAndOndrelRunsOn)
{
    const QString modules = ModuleFolderCopy::make(desktop().rootPath() + QStringLiteral("/modules"));
    ASSERT_FALSE(modules.isEmpty());
    ASSERT_TRUE(ModuleFolderCopy::cutInHalf(modules + QStringLiteral("/ondrel-pdf.so")));
    OndrelProcess &ondrel = startOndrelAndWait({{QStringLiteral("ONDREL_TEST_MODULES_DIR"), modules}});
    ASSERT_FALSE(HasFailure());
    const QString id = dropAndWait(makeFile(QStringLiteral("Report.pdf"), "%PDF-1.4 the report"));
    ASSERT_FALSE(id.isEmpty());

    const auto refused = runPDF(QStringLiteral("rotate"), id);
    ASSERT_TRUE(refused) << (ondrel.isRunning() ? std::string("no answer")
                                                : ondrel.exitStatus()->description().toStdString());
    EXPECT_FALSE(refused->value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(refused->value(QStringLiteral("lastAlertTitle")).toString(), QStringLiteral("Could not rotate Report.pdf"));
    EXPECT_TRUE(refused->value(QStringLiteral("lastAlertMessage")).toString().contains(QStringLiteral("not available")))
        << refused->value(QStringLiteral("lastAlertMessage")).toString().toStdString();
    expectAlertShown(ondrel.pid(), QStringLiteral("shelf-pdf-module-damaged"));
    EXPECT_TRUE(ondrel.isRunning());
    EXPECT_EQ(rows(*refused), QStringList{QStringLiteral("file:Report.pdf")}) << "the shelf lost its rows";
}

/// Named pipes in place of modules: opening one waits for a writer that never
/// comes. The calendar's (granted, so loaded at launch) held the main thread
/// for good, and the PDF tools' held their job and every later module load.
class OndrelShelfModules : public AccessibleCase<OndrelShelf>
{
};

TEST_F(OndrelShelfModules, NamedPipesInPlaceOfModulesLeaveThePanelAnswering)
{
    const QString modules = ModuleFolderCopy::make(desktop().rootPath() + QStringLiteral("/modules"));
    ASSERT_FALSE(modules.isEmpty());
    ASSERT_TRUE(ModuleFolderCopy::replaceWithPipe(modules + QStringLiteral("/ondrel-pdf.so")));
    ASSERT_TRUE(ModuleFolderCopy::replaceWithPipe(modules + QStringLiteral("/ondrel-calendar.so")));
    ASSERT_TRUE(answerPermission(QStringLiteral("calendar"), true));
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &ondrel = startOndrelAndWait({{QStringLiteral("ONDREL_TEST_MODULES_DIR"), modules}});
    ASSERT_FALSE(HasFailure()) << "Ondrel did not finish launching";
    const QString id = dropAndWait(makeFile(QStringLiteral("Report.pdf"), "%PDF-1.4 the report"));
    ASSERT_FALSE(id.isEmpty());

    // The panel opens and a click on the Focus tab chooses it.
    openShelf(ondrel.pid());
    ASSERT_FALSE(HasFailure());
    AccessibleTree &objects = tree(ondrel.pid());
    const auto isTab = [&](const AccessibleRef &ref) {
        const std::optional<QRect> at = objects.extents(ref);
        return at && !at->isEmpty() && objects.isPressable(ref);
    };
    // The strip grows open with the panel: its place is read once it rests.
    std::optional<QRect> focusTab;
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            const std::optional<AccessibleRef> tab = objects.waitForNamed(QStringLiteral("Focus"), deadline, isTab);
            focusTab = tab ? objects.extents(*tab) : std::nullopt;
            return focusTab && waitUntilStill(*focusTab) && objects.extents(*tab) == focusTab;
        },
        deadline))
        << "no Focus tab in the panel";
    ASSERT_TRUE(input().clickAt(focusTab->center()));
    EXPECT_TRUE(objects.waitForNamed(QStringLiteral("Focus"), deadline, [&](const AccessibleRef &ref) {
        return isTab(ref) && objects.hasState(ref, AccessibleTree::selectedState);
    })) << "the click on the Focus tab got no answer";
    saveScreenshot(QStringLiteral("shelf-modules-pipes-focus"));

    // Rotate fails, naming why, instead of waiting for ever.
    const auto refused = runPDF(QStringLiteral("rotate"), id);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(refused->value(QStringLiteral("lastAlertMessage")).toString().contains(QStringLiteral("not available")))
        << refused->value(QStringLiteral("lastAlertMessage")).toString().toStdString();
    EXPECT_TRUE(ondrel.isRunning());
}

/// The Shelf tab in one look (style) of the appearance settings.
class OndrelShelfLooks : public AccessibleCase<OndrelShelf>, public testing::WithParamInterface<const char *>
{
};

// The pointer resting on a row, even on its name, lifts the row's card (its
// fill and border change) and moving off lets it settle back; Clear, clicked,
// empties the shelf and the drop zone's outline shows.
TEST_P(OndrelShelfLooks, ARowLiftsUnderThePointerAndClearLeavesTheDropZone)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("style"), QStringLiteral("-string"), QString::fromLatin1(GetParam())));
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &ondrel = startOndrelAndWait();
    ASSERT_FALSE(HasFailure()) << "Ondrel did not finish launching";
    ASSERT_FALSE(dropAndWait(makeFile(QStringLiteral("first.txt"), "one")).isEmpty());
    ASSERT_FALSE(dropAndWait(makeFile(QStringLiteral("second.pdf"), "%PDF-1.4 two")).isEmpty());
    openShelf(ondrel.pid());
    ASSERT_FALSE(HasFailure());
    const auto panel = hubWindow(ondrel.pid());
    ASSERT_TRUE(panel);

    // The top row: the element holding the button that removes second.pdf.
    AccessibleTree &objects = tree(ondrel.pid());
    const QString removeName = QStringLiteral("Remove second.pdf from shelf");
    ASSERT_TRUE(objects.waitForNamed(removeName, deadline));
    const auto row = objects.find(QString(), [&](const AccessibleRef &ref) {
        const QList<AccessibleRef> children = objects.children(ref);
        return std::any_of(children.begin(), children.end(),
                           [&](const AccessibleRef &child) { return objects.name(child) == removeName; });
    });
    ASSERT_TRUE(row);
    const std::optional<QRect> face = objects.extents(*row);
    ASSERT_TRUE(face && face->width() > 100 && face->height() > 30) << (face ? face->width() : 0);
    ASSERT_TRUE(waitUntilStill(*face));
    const QImage rest = windows().grab(*face);

    // On the row's name: the whole row lifts.
    const auto name = objects.waitForNamed(QStringLiteral("second.pdf"), deadline);
    ASSERT_TRUE(name);
    const std::optional<QRect> nameAt = objects.extents(*name);
    ASSERT_TRUE(nameAt);
    ASSERT_TRUE(input().moveTo(nameAt->center()));
    EXPECT_TRUE(windows().waitUntil([&] { return differingPixels(windows().grab(*face), rest) > 2000; }, deadline))
        << "the row did not lift under the pointer";
    ASSERT_TRUE(waitUntilStill(*face));
    saveScreenshot(QStringLiteral("hovered"));

    // Off the rows, over the list's header: the row settles back.
    ASSERT_TRUE(input().moveTo(QPoint(face->center().x(), face->top() - 14)));
    EXPECT_TRUE(windows().waitUntil([&] { return differingPixels(windows().grab(*face), rest) < 50; }, deadline))
        << "the row stayed lifted";

    const auto clear = objects.waitForNamed(QStringLiteral("Clear all shelf items"), deadline);
    ASSERT_TRUE(clear);
    const std::optional<QRect> clearAt = objects.extents(*clear);
    ASSERT_TRUE(clearAt && !clearAt->isEmpty());
    saveScreenshot(QStringLiteral("items"));
    ASSERT_TRUE(input().clickAt(clearAt->center()));
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("itemCount")).toInt() == 0; }));
    // The empty state's outline runs where the rows were.
    EXPECT_TRUE(windows().waitUntil([&] { return differingPixels(windows().grab(*face), rest) > 2000; }, deadline));
    ASSERT_TRUE(waitUntilStill(panel->geometry));
    saveScreenshot(QStringLiteral("empty"));
}

/// The Shelf tab read as a screen reader does.
class OndrelShelfReadAloud : public AccessibleCase<OndrelShelf>
{
};

// A folder given with a trailing slash, as shell completion writes it, is
// named by its last component on its row and in what a screen reader hears.
TEST_F(OndrelShelfReadAloud, AFolderGivenWithATrailingSlashIsNamed)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &ondrel = startOndrelAndWait();
    ASSERT_FALSE(HasFailure()) << "Ondrel did not finish launching";
    ASSERT_TRUE(waitForSnapshot(
        [](const QJsonObject &s) { return s.value(QStringLiteral("serviceInstalledAt")).toDouble() > 0; }));
    const QString folder = desktop().rootPath() + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(folder));
    makeFile(QStringLiteral("Documents/notes.txt"), "notes");

    QProcess helper;
    helper.setProcessEnvironment(desktop().environment());
    helper.start(macosDir() + QStringLiteral("/ondrel-add-to-shelf"), {folder + QLatin1Char('/')});
    ASSERT_TRUE(helper.waitForFinished(30'000));
    ASSERT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    const auto added = waitForSnapshot([](const QJsonObject &s) {
        return s.value(QStringLiteral("itemCount")).toInt() == 1 && s.value(QStringLiteral("panelOpen")).toBool();
    });
    ASSERT_TRUE(added);
    EXPECT_EQ(rows(*added), QStringList{QStringLiteral("file:Documents")});

    AccessibleTree &objects = tree(ondrel.pid());
    EXPECT_TRUE(objects.waitForNamed(QStringLiteral("Remove Documents from shelf"), deadline));
    EXPECT_TRUE(objects.waitForNamed(QStringLiteral("Documents"), deadline));
    saveScreenshot(QStringLiteral("folder-with-trailing-slash"));
}

INSTANTIATE_TEST_SUITE_P(Styles, OndrelShelfLooks, ::testing::Values("ondrel", "sarang"),
                         [](const auto &info) { return std::string(info.param); });

TEST_F(OndrelShelf, ShowInFilesQuickLookAndBluetoothReachTheDesktopsServices)
{
    // Stand-ins of the file manager and the previewer on the private session bus, logging each call.
    struct StandIn {
        QString name, path, method, signature;
    };
    const QList<StandIn> standIns{
        {QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
         QStringLiteral("ShowItems"), QStringLiteral("ass")},
        {QStringLiteral("org.gnome.NautilusPreviewer"), QStringLiteral("/org/gnome/NautilusPreviewer"),
         QStringLiteral("ShowFile"), QStringLiteral("sib")},
    };
    std::vector<std::unique_ptr<SpawnedProgram>> mocks;
    for (const StandIn &standIn : standIns) {
        const QString log = desktop().rootPath() + QLatin1Char('/') + standIn.method + QStringLiteral(".log");
        QString error;
        auto mock = desktop().startProgram(QStringLiteral("/usr/bin/python3"),
                                           {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                                            QStringLiteral("-l"), log, standIn.name, standIn.path, standIn.name},
                                           QStringLiteral("mock-") + standIn.method, {}, &error);
        ASSERT_TRUE(mock) << error.toStdString();
        mocks.push_back(std::move(mock));
        bool added = false;
        for (int attempt = 0; attempt < 100 && !added; ++attempt) {
            added = runOnDesktop(QStringLiteral("gdbus"),
                                 {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), standIn.name,
                                  QStringLiteral("--object-path"), standIn.path, QStringLiteral("--method"),
                                  QStringLiteral("org.freedesktop.DBus.Mock.AddMethod"), QString(), standIn.method,
                                  standIn.signature, QString(), QString()});
            if (!added)
                std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(added) << standIn.name.toStdString();
    }

    // A stand-in of the desktop's Bluetooth sender, first on the path, that writes down what it was given.
    const QString bin = desktop().rootPath() + QStringLiteral("/bin");
    const QString sent = desktop().rootPath() + QStringLiteral("/sent.log");
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile sender(bin + QStringLiteral("/bluetooth-sendto"));
    ASSERT_TRUE(sender.open(QIODevice::WriteOnly));
    sender.write("#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > \"" + QFile::encodeName(sent) + ".tmp\"\nmv \""
                 + QFile::encodeName(sent) + ".tmp\" \"" + QFile::encodeName(sent) + "\"\n");
    sender.close();
    sender.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    OndrelProcess &ondrel = startOndrelAndWait(
        {{QStringLiteral("PATH"), bin + QLatin1Char(':') + QString::fromLocal8Bit(qgetenv("PATH"))}});
    const QString file = makeFile(QStringLiteral("minutes of the meeting.txt"), "minutes");
    ASSERT_FALSE(dropAndWait(file).isEmpty());
    const auto notch = hubWindow(ondrel.pid());
    ASSERT_TRUE(notch);
    input().clickAt(notch->geometry.center());
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("panelOpen")).toBool(); }));
    const auto panel = hubWindow(ondrel.pid());
    ASSERT_TRUE(panel);
    const QPoint row(panel->geometry.center().x() - 150, panel->geometry.top() + rowTop);
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded());

    // The menu: Open, Show in Files, Quick Look, …
    const QList<std::pair<int, QString>> choices{{2, QStringLiteral("ShowItems")}, {3, QStringLiteral("ShowFile")}};
    for (const auto &[downs, method] : choices) {
        chooseRowMenuEntry(row, downs);
        EXPECT_TRUE(waitForLineInFile(desktop().rootPath() + QLatin1Char('/') + method + QStringLiteral(".log"),
                                      [&](const QString &line) { return line.contains(method) && line.contains(uri); },
                                      deadline))
            << method.toStdString();
    }
    // … Copy Path, Send via Bluetooth: the sender gets the file's path as its one argument.
    chooseRowMenuEntry(row, 5);
    EXPECT_TRUE(waitForLineInFile(sent, [&](const QString &line) { return line == QStringLiteral("1|") + file; }, deadline));
}

TEST_F(OndrelShelf, TheSweepRemovesDragOutCopiesADayOldAndNothingTheyPointAt)
{
    const QString folder = desktop().runtimeDirectory() + QStringLiteral("/app.ferrick.shelf-dragout");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/OLD")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/RECENT")));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QString target = makeFile(QStringLiteral("kept target.txt"), "not ours to remove");
    ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/OLD/planted.txt")));
    ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/RECENT/planted.txt")));
    const auto age = [](const QString &path, int hours) {
        struct timeval times[2];
        ::gettimeofday(&times[0], nullptr);
        times[0].tv_sec -= hours * 3600;
        times[1] = times[0];
        return ::utimes(QFile::encodeName(path).constData(), times) == 0;
    };
    ASSERT_TRUE(age(folder + QStringLiteral("/OLD"), 25));
    ASSERT_TRUE(age(folder + QStringLiteral("/RECENT"), 23));

    startOndrelAndWait();
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (QFileInfo::exists(folder + QStringLiteral("/OLD")) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/OLD")));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/RECENT/planted.txt")).isSymLink());
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("not ours to remove"));
}

/// With a sound server and the generated speech model that hears "hello world" in any speech.
class OndrelShelfTranscription : public SpeechCase<OndrelShelf>
{
protected:
    void SetUp() override
    {
        OndrelShelf::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        prepareSpeechCase(true);
    }

    /// The sixth entry of a file row's menu: Open, Show in Files, Quick Look, Copy Path, Send via Bluetooth, Transcribe.
    void chooseTranscribe(const QPoint &row) { chooseRowMenuEntry(row, 6); }

};

TEST_F(OndrelShelfTranscription, ASpokenFileBecomesATextRowAndClipboardText)
{
    const QString speech = desktop().rootPath() + QStringLiteral("/speech.wav");
    if (!testsupport::speakToWav(QStringLiteral("please write down these words and keep them on the shelf"), speech))
        ONDREL_LACKS_SPEECH_PROGRAM("espeak-ng is not installed");
    OndrelProcess &ondrel = startOndrelAndWait({{QStringLiteral("PULSE_SERVER"), m_pulse.server()}});
    ASSERT_FALSE(dropAndWait(speech).isEmpty());
    const QPoint row = openShelf(ondrel.pid());
    chooseTranscribe(row);
    const auto heard = waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("itemCount")).toInt() == 2; });
    saveScreenshot(QStringLiteral("shelf-transcript-row"));
    ASSERT_TRUE(heard);
    EXPECT_EQ(rows(*heard).first(), QStringLiteral("text:hello world"));
    EXPECT_EQ(heard->value(QStringLiteral("lastFlash")).toString(),
              QStringLiteral("\u2713 Transcript on the shelf and in the clipboard"));
    EXPECT_TRUE(windows().waitUntil([&] { return clipboardText().contains(QStringLiteral("hello world"), Qt::CaseInsensitive); },
                                    deadline));
}

TEST_F(OndrelShelfTranscription, ASecondFileWhileOneIsTranscribedIsRefused)
{
    // Nearly twenty-five minutes of speech keep the first transcription busy while the second is asked
    // for through the row's menu (five minutes were recognised within the menu's half second at times).
    const QString spoken = desktop().rootPath() + QStringLiteral("/spoken.wav");
    const QString speech = desktop().rootPath() + QStringLiteral("/speech.wav");
    const QString other = desktop().rootPath() + QStringLiteral("/other.wav");
    QString words;
    for (int i = 0; i < 12; ++i)
        words += QStringLiteral("please write down these words and keep them on the shelf. ");
    if (!testsupport::speakToWav(words, spoken) || !testsupport::speakToWav(QStringLiteral("another file"), other))
        ONDREL_LACKS_SPEECH_PROGRAM("espeak-ng is not installed");
    ASSERT_TRUE(runOnDesktop(QStringLiteral("ffmpeg"),
                             {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-stream_loop"),
                              QStringLiteral("29"), QStringLiteral("-i"), spoken, QStringLiteral("-ar"),
                              QStringLiteral("8000"), QStringLiteral("-ac"), QStringLiteral("1"), speech}));
    OndrelProcess &ondrel = startOndrelAndWait({{QStringLiteral("PULSE_SERVER"), m_pulse.server()}});
    const QString speechID = dropAndWait(speech);
    ASSERT_FALSE(speechID.isEmpty());
    ASSERT_FALSE(dropAndWait(other).isEmpty());
    // other.wav is the newest row, speech.wav the one below it.
    const QPoint otherRow = openShelf(ondrel.pid());
    const QPoint speechRow = otherRow + QPoint(0, rowPitch);

    chooseTranscribe(speechRow);
    // The second file is asked for only once the first is being transcribed.
    ASSERT_TRUE(waitForSnapshot([&](const QJsonObject &s) {
        return s.value(QStringLiteral("transcribingUUID")).toString() == speechID;
    })) << "clipboard: " << clipboardText().toStdString();
    chooseTranscribe(otherRow);
    EXPECT_TRUE(waitForSnapshot([](const QJsonObject &s) {
        return s.value(QStringLiteral("flashes")).toArray().contains(QStringLiteral("\u2913 One file at a time"));
    }));
    // Recognising twenty-five minutes takes a while on a busy machine: up to twelve rounds of waiting.
    std::optional<QJsonObject> heard;
    for (int round = 0; round < 12 && !heard; ++round)
        heard = waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("itemCount")).toInt() == 3; });
    ASSERT_TRUE(heard);
    // The refused file was not transcribed afterwards.
    EXPECT_EQ(heard->value(QStringLiteral("flashes")).toArray().toVariantList().count(
                  QVariant(QStringLiteral("\u2713 Transcript on the shelf and in the clipboard"))),
              1);
}

} // namespace

} // namespace ferrick::e2e
