// Notes in the running Ondrel, driven as a person would: the notes shortcut
// opening the Notes tab with the editor taking the keys, typed lines stored in
// notes.db a pause after the last key, Ctrl+Return starting a new note, a
// SIGTERM right after typing keeping the text, the trash swept at launch, a
// notes.db that cannot be opened leaving Ondrel without notes, and the list's
// own actions (pin, tick, colour, folder, archive, trash, restore, delete for
// good, search) reached through the accessibility tree and the keyboard, and a
// list of 2,000 notes scrolled to its last one.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "SpawnedProgram.h"

#include "FerrickCore/LaunchGuardFiles.h"
#include "FerrickCore/LaunchRun.h"

#include "Platform/x11/X11ErrorTrap.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <vector>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

class OndrelNotes : public PrivateDesktopTest
{
protected:
    OndrelProcess &startOndrelAndWait()
    {
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                             {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
        EXPECT_TRUE(ondrel.isStarted());
        m_pid = ondrel.pid();
        m_ondrel = &ondrel;
        const pid_t pid = m_pid;
        EXPECT_TRUE(windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; }, deadline))
            << windows().describeAll().toStdString();
        EXPECT_TRUE(waitForLaunched(pid)) << windows().describeAll().toStdString();
        return ondrel;
    }

    std::optional<WindowInfo> waitForPanel(std::chrono::milliseconds timeout = deadline)
    {
        const pid_t pid = m_pid;
        return windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, timeout);
    }

    /// Types lower-case letters, digits and spaces key by key; "\n" is Return.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            const QString chord = c == QLatin1Char(' ')    ? QStringLiteral("space")
                                  : c == QLatin1Char('\n') ? QStringLiteral("Return")
                                                           : QString(c);
            ASSERT_TRUE(input().pressChord(chord));
        }
    }

    /// Presses the notes shortcut until the panel shows: Ondrel's tray icon
    /// comes before the shortcut is installed, and a press before that is lost.
    std::optional<WindowInfo> openNotes()
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            if (!input().pressChord(QStringLiteral("alt+super+n")))
                return std::nullopt;
            if (const auto panel = waitForPanel(2s))
                return panel;
        }
        return std::nullopt;
    }

    bool waitForNotes(const QStringList &bodies)
    {
        return windows().waitUntil([&] { return liveNoteBodies() == bodies; }, deadline);
    }

    /// Another program (sqlite3) takes notes.db for itself; true once it holds the lock.
    bool holdNotesDatabase(QProcess &holder)
    {
        const QString held = desktop().rootPath() + QStringLiteral("/lock-held");
        holder.setProcessEnvironment(desktop().environment());
        holder.start(QStringLiteral("sqlite3"), {desktop().ondrelDataDirectory() + QStringLiteral("/notes.db")});
        if (!holder.waitForStarted())
            return false;
        // It says so once it holds the lock.
        holder.write(QStringLiteral("BEGIN EXCLUSIVE;\n.system touch '%1'\n").arg(held).toUtf8());
        return holder.waitForBytesWritten(10'000) && windows().waitUntil([&] { return QFile::exists(held); }, deadline);
    }

    /// The other program lets go of notes.db and ends.
    bool releaseNotesDatabase(QProcess &holder)
    {
        holder.write("ROLLBACK;\n.quit\n");
        if (!holder.waitForBytesWritten(10'000))
            return false;
        holder.closeWriteChannel();
        return holder.waitForFinished(30'000);
    }

    pid_t m_pid = 0;
    /// The Ondrel started last.
    OndrelProcess *m_ondrel = nullptr;
};

TEST_F(OndrelNotes, TheShortcutOpensNotesAndTypedLinesAreStoredAfterThePause)
{
    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    const auto panel = openNotes();
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    EXPECT_TRUE(windows().waitUntil([&] { return windows().hasInputFocus(*panel); }, deadline));
    saveScreenshot(QStringLiteral("open"));

    type(QStringLiteral("first line\nsecond line"));
    // Nothing is written while the person types; one row a pause after the last key.
    EXPECT_TRUE(liveNoteBodies().isEmpty()) << liveNoteBodies().join(u'|').toStdString();
    ASSERT_TRUE(waitForNotes({QStringLiteral("first line\\nsecond line")})) << liveNoteBodies().join(u'|').toStdString();
    saveScreenshot(QStringLiteral("saved"));

    // Ctrl+Return finishes the note: what is typed next is a new note.
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+Return")));
    type(QStringLiteral("another"));
    ASSERT_TRUE(waitForNotes({QStringLiteral("another"), QStringLiteral("first line\\nsecond line")}))
        << liveNoteBodies().join(u'|').toStdString();
    saveScreenshot(QStringLiteral("second-note"));

    // Ctrl+F reaches the search field; punctuation alone finds nothing.
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+f")));
    for (const char *key : {"comma", "space", "period"})
        ASSERT_TRUE(input().pressChord(QString::fromLatin1(key)));
    EXPECT_EQ(liveNoteBodies(), (QStringList{QStringLiteral("another"), QStringLiteral("first line\\nsecond line")}));
    saveScreenshot(QStringLiteral("empty-results"));
}

TEST_F(OndrelNotes, ASigtermRightAfterTypingKeepsTheText)
{
    OndrelProcess &ondrel = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(ondrel.waitUntilCatches(SIGTERM, deadline));
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();
    type(QStringLiteral("kept on quit"));
    ASSERT_TRUE(ondrel.terminate());
    ASSERT_TRUE(ondrel.waitForExit(deadline));
    EXPECT_EQ(liveNoteBodies(), QStringList{QStringLiteral("kept on quit")});
}

// The write waits for the lock away from the main thread: click after click
// on the folder menu opens it at once while notes.db is held for ten seconds,
// and what is typed meanwhile is stored once the other program lets go.
TEST_F(OndrelNotes, AnEditTypedWhileAnotherProgramHoldsNotesDbIsKeptShownAndStoredOnceFree)
{
    AccessibilityBus bus(desktop(), true);
    ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
    OndrelProcess &ondrel = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    AccessibleTree tree(bus.address(), m_pid);
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();
    type(QStringLiteral("first words"));
    ASSERT_TRUE(waitForNotes({QStringLiteral("first words")})) << liveNoteBodies().join(u'|').toStdString();

    // Another program takes notes.db for itself.
    QProcess holder;
    ASSERT_TRUE(holdNotesDatabase(holder));

    const auto heldSince = std::chrono::steady_clock::now();
    type(QStringLiteral(" and more"));

    // Until the write has waited out the lock and failed, and for ten seconds
    // at least, the folder menu opens at each click and closes at Escape.
    const std::optional<AccessibleRef> folderMenu = tree.waitFor(QStringLiteral("All notes. Choose a folder"), deadline);
    ASSERT_TRUE(folderMenu);
    const std::optional<QRect> folderButton = tree.extents(*folderMenu);
    ASSERT_TRUE(folderButton && !folderButton->isEmpty());
    const pid_t pid = m_pid;
    const auto popupShows = [&] {
        for (const WindowInfo &w : windows().topLevelWindows())
            if (w.pid == pid && w.isViewable && w.isOverrideRedirect && w.geometry.width() > 1
                && w.geometry.height() > 1 && !w.hasWindowType("_NET_WM_WINDOW_TYPE_TOOLTIP"))
                return true;
        return false;
    };
    const auto writeFailed = [&] {
        QFile log(ondrel.standardErrorPath());
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("could not be saved");
    };
    std::vector<std::chrono::milliseconds> answers;
    bool failed = false;
    while (!failed || std::chrono::steady_clock::now() - heldSince < 10s) {
        ASSERT_LT(std::chrono::steady_clock::now() - heldSince, 60s) << "the write never failed";
        const auto clicked = std::chrono::steady_clock::now();
        ASSERT_TRUE(input().clickAt(folderButton->center()));
        ASSERT_TRUE(windows().waitUntil(popupShows, deadline)) << windows().describeAll().toStdString();
        answers.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked));
        // A key goes to the menu only once it holds the pointer and keyboard.
        ASSERT_TRUE(windows().waitUntil([&] { return input().isPointerGrabbed(); }, deadline));
        const auto escaped = std::chrono::steady_clock::now();
        ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
        ASSERT_TRUE(windows().waitUntil([&] { return !popupShows(); }, deadline));
        answers.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - escaped));
        failed = failed || writeFailed();
    }
    std::sort(answers.begin(), answers.end());
    std::cout << answers.size() << " clicks and keys answered while notes.db was held: median " << answers[answers.size() / 2].count()
              << " ms, slowest " << answers.back().count() << " ms\n";
    // A write waiting here would hold one of them for most of the 5 s busy wait.
    EXPECT_LT(answers.back(), 3s);

    // The editor still takes keys; the tab says the text is not stored yet.
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+End")));
    type(QStringLiteral(" still typing"));
    EXPECT_TRUE(tree.waitFor(QStringLiteral("Not saved yet"), deadline));
    saveScreenshot(QStringLiteral("not-saved-yet"));

    // The other program lets go: the kept text is stored without another key, and the words go.
    ASSERT_TRUE(releaseNotesDatabase(holder));
    EXPECT_TRUE(windows().waitUntil(
        [&] { return liveNoteBodies() == QStringList{QStringLiteral("first words and more still typing")}; }, 60s))
        << liveNoteBodies().join(u'|').toStdString();
    EXPECT_TRUE(windows().waitUntil([&] { return !tree.find(QStringLiteral("Not saved yet")); }, deadline));
    ASSERT_TRUE(ondrel.waitUntilCatches(SIGTERM, deadline));
    ASSERT_TRUE(ondrel.terminate());
    ASSERT_TRUE(ondrel.waitForExit(deadline));
    EXPECT_EQ(liveNoteBodies(), QStringList{QStringLiteral("first words and more still typing")});
}

TEST_F(OndrelNotes, TheTrashIsSweptOfNotesDeletedMoreThanSevenDaysAgoAtLaunch)
{
    {
        OndrelProcess &ondrel = startOndrelAndWait();
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(ondrel.waitUntilCatches(SIGTERM, deadline));
        ASSERT_TRUE(ondrel.terminate());
        ASSERT_TRUE(ondrel.waitForExit(deadline));
    }
    const double now = double(QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(runOnNotesDatabase(
        QStringLiteral("INSERT INTO notes (uuid, body, created_at, deleted_at) VALUES "
                       "('0C6C5E1A-0000-4000-8000-000000000008', 'eight days', %1, %2), "
                       "('0C6C5E1A-0000-4000-8000-000000000006', 'six days', %1, %3);")
            .arg(now - 30 * 86400, 0, 'f', 0)
            .arg(now - 8 * 86400, 0, 'f', 0)
            .arg(now - 6 * 86400, 0, 'f', 0)));
    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(windows().waitUntil(
        [&] {
            QProcess sqlite;
            sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"),
                                                     desktop().ondrelDataDirectory() + QStringLiteral("/notes.db"),
                                                     QStringLiteral("SELECT body FROM notes;")});
            return sqlite.waitForFinished(10000)
                && QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed() == QStringLiteral("six days");
        },
        deadline));
}

/// Notes seeded into notes.db before Ondrel starts, then changed through the
/// list's buttons and menus; every change is read back from notes.db.
class OndrelNotesList : public OndrelNotes
{
protected:
    void SetUp() override
    {
        OndrelNotes::SetUp();
        if (HasFatalFailure())
            return;
        // A first run makes notes.db with its tables.
        OndrelProcess &first = startOndrelAndWait();
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(first.waitUntilCatches(SIGTERM, deadline));
        ASSERT_TRUE(first.terminate());
        ASSERT_TRUE(first.waitForExit(deadline));
        ASSERT_TRUE(runOnNotesDatabase(seed(double(QDateTime::currentSecsSinceEpoch()))));
        m_bus = std::make_unique<AccessibilityBus>(desktop(), true);
        ASSERT_TRUE(m_bus->isRunning()) << m_bus->failure().toStdString();
        startOndrelAndWait();
        ASSERT_FALSE(HasFailure());
        m_tree = std::make_unique<AccessibleTree>(m_bus->address(), m_pid);
    }

    /// The notes written into notes.db between the two starts.
    virtual QString seed(double now) const
    {
        return QStringLiteral("INSERT INTO folders (uuid, name, created_at) VALUES ('%2', 'Work', %1);"
                              "INSERT INTO notes (uuid, body, created_at) VALUES "
                              "('%3', 'alpha', %1 - 400), ('%4', 'beta', %1 - 300), ('%5', 'shopping', %1 - 200), "
                              "('%6', 'Позвонить Ивану', %1 - 100);"
                              "INSERT INTO note_items (uuid, note_uuid, text, checked, position) VALUES "
                              "('%7', '%5', 'milk', 0, 0), ('%8', '%5', 'bread', 0, 1);")
            .arg(now, 0, 'f', 0)
            .arg(folderID, alphaID, betaID, shoppingID, callID, milkID, breadID);
    }

    void TearDown() override
    {
        m_tree.reset();
        m_bus.reset();
        OndrelNotes::TearDown();
    }

    /// One column of one note as notes.db has it ("" for NULL, "gone" without the note).
    QString column(const QString &uuid, const QString &name)
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-readonly"), desktop().ondrelDataDirectory() + QStringLiteral("/notes.db"),
                      QStringLiteral("SELECT coalesce(%1, '') FROM notes WHERE uuid = '%2' "
                                     "UNION ALL SELECT 'gone' WHERE NOT EXISTS (SELECT 1 FROM notes WHERE uuid = '%2');")
                          .arg(name, uuid)});
        if (!sqlite.waitForFinished(10000))
            return QStringLiteral("(sqlite3 did not answer)");
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    }

    bool waitForColumn(const QString &uuid, const QString &name, const std::function<bool(const QString &)> &ok)
    {
        return windows().waitUntil([&] { return ok(column(uuid, name)); }, 10s);
    }

    /// Presses a button through its accessible action, or clicks the middle of
    /// an object that offers none (a row's card).
    bool press(const QString &accessibleName)
    {
        const std::optional<AccessibleRef> target = m_tree->waitFor(accessibleName, deadline);
        if (!target)
            return false;
        if (m_tree->doAction(*target, QStringLiteral("Press")))
            return true;
        const std::optional<QRect> box = m_tree->extents(*target);
        return box && !box->isEmpty() && input().clickAt(box->center());
    }

    /// Opens a row's menu and walks it with the keyboard: `keys` after the menu
    /// shows, each given time to land, until notes.db shows the change (a key
    /// sent before the menu took the keyboard is lost, so the walk is repeated).
    bool chooseFromRowMenu(const QString &title, const QStringList &keys, const std::function<bool()> &changed)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!press(QStringLiteral("More actions for note: ") + title))
                return false;
            QThread::msleep(700);
            for (const QString &key : keys) {
                input().pressChord(key);
                QThread::msleep(250);
            }
            if (windows().waitUntil(changed, 5s))
                return true;
            input().pressChord(QStringLiteral("Escape"));
            input().pressChord(QStringLiteral("Escape"));
            QThread::msleep(500);
            if (!waitForPanel(2s) && !openNotes())
                return false;
        }
        return false;
    }

    bool listShows(const QString &name) { return m_tree->find(name).has_value(); }

    const QString folderID = QStringLiteral("F01DE500-0000-4000-8000-000000000001");
    const QString alphaID = QStringLiteral("A1FA0000-0000-4000-8000-000000000001");
    const QString betaID = QStringLiteral("BE7A0000-0000-4000-8000-000000000002");
    const QString shoppingID = QStringLiteral("5C0B0000-0000-4000-8000-000000000003");
    const QString callID = QStringLiteral("CA110000-0000-4000-8000-000000000004");
    const QString milkID = QStringLiteral("317C0000-0000-4000-8000-000000000005");
    const QString breadID = QStringLiteral("B2EA0000-0000-4000-8000-000000000006");

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<AccessibleTree> m_tree;
};

TEST_F(OndrelNotesList, EachRowActionShowsInTheListAndInNotesDb)
{
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Edit note: alpha"), deadline));

    // Pin: the row says Unpin and notes.db keeps the pin.
    ASSERT_TRUE(press(QStringLiteral("Pin note: beta")));
    EXPECT_TRUE(waitForColumn(betaID, QStringLiteral("pinned"), [](const QString &v) { return v == QStringLiteral("1"); }));
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("Unpin note: beta"), 10s));

    // Tick: the search brings the checklist to the top of the list, a click
    // opens it in the editor and its first line is ticked.
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+f")));
    type(QStringLiteral("shop"));
    ASSERT_TRUE(windows().waitUntil([&] { return !listShows(QStringLiteral("Edit note: alpha")); }, 10s));
    ASSERT_TRUE(press(QStringLiteral("Edit note: shopping")));
    ASSERT_TRUE(press(QStringLiteral("Tick milk")));
    EXPECT_TRUE(windows().waitUntil(
        [&] {
            QProcess sqlite;
            sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"),
                                                     desktop().ondrelDataDirectory() + QStringLiteral("/notes.db"),
                                                     QStringLiteral("SELECT text || '=' || checked FROM note_items "
                                                                    "ORDER BY position;")});
            return sqlite.waitForFinished(10000)
                && QString::fromUtf8(sqlite.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)
                       == QStringList{QStringLiteral("milk=1"), QStringLiteral("bread=0")};
        },
        10s));
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("Untick milk"), 10s));
    saveScreenshot(QStringLiteral("ticked"));
    ASSERT_TRUE(press(QStringLiteral("Done")));
    ASSERT_TRUE(press(QStringLiteral("Clear search")));
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Edit note: alpha"), 10s));

    // Colour: the menu's first entry, then the first colour after None.
    EXPECT_TRUE(chooseFromRowMenu(QStringLiteral("alpha"),
                                  {QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"),
                                   QStringLiteral("Return")},
                                  [&] { return !column(alphaID, QStringLiteral("colour")).isEmpty(); }));
    // Folder: the second entry, then Work after "No folder".
    EXPECT_TRUE(chooseFromRowMenu(QStringLiteral("alpha"),
                                  {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right"),
                                   QStringLiteral("Down"), QStringLiteral("Return")},
                                  [&] { return column(alphaID, QStringLiteral("folder_uuid")) == folderID; }));
    saveScreenshot(QStringLiteral("coloured-and-filed"));

    // Archive: the third entry; the row leaves the list.
    EXPECT_TRUE(chooseFromRowMenu(QStringLiteral("alpha"),
                                  {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                   QStringLiteral("Return")},
                                  [&] { return !column(alphaID, QStringLiteral("archived_at")).isEmpty(); }));
    EXPECT_TRUE(windows().waitUntil([&] { return !listShows(QStringLiteral("Edit note: alpha")); }, 10s));

    // Delete: the last entry; the row goes to the trash.
    EXPECT_TRUE(chooseFromRowMenu(QStringLiteral("beta"),
                                  {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                   QStringLiteral("Down"), QStringLiteral("Return")},
                                  [&] { return !column(betaID, QStringLiteral("deleted_at")).isEmpty(); }));
    EXPECT_TRUE(windows().waitUntil([&] { return !listShows(QStringLiteral("Edit note: beta")); }, 10s));

    // The trash view: Restore brings it back, Delete Forever removes the row.
    ASSERT_TRUE(press(QStringLiteral("Show trash")));
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("beta, in trash"), 10s));
    saveScreenshot(QStringLiteral("trash"));
    EXPECT_TRUE(chooseFromRowMenu(QStringLiteral("beta"), {QStringLiteral("Down"), QStringLiteral("Return")},
                                  [&] { return column(betaID, QStringLiteral("deleted_at")).isEmpty(); }));
    ASSERT_TRUE(press(QStringLiteral("Show notes")));
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Edit note: beta"), 10s));
    EXPECT_TRUE(chooseFromRowMenu(QStringLiteral("beta"),
                                  {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                   QStringLiteral("Down"), QStringLiteral("Return")},
                                  [&] { return !column(betaID, QStringLiteral("deleted_at")).isEmpty(); }));
    ASSERT_TRUE(press(QStringLiteral("Show trash")));
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("beta, in trash"), 10s));
    EXPECT_TRUE(chooseFromRowMenu(QStringLiteral("beta"), {QStringLiteral("Down"), QStringLiteral("Down"),
                                                           QStringLiteral("Return")},
                                  [&] { return column(betaID, QStringLiteral("id")) == QStringLiteral("gone"); }));
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("Trash is empty"), 10s));
}

// A quit while another program holds notes.db loses nothing the person did:
// a pin, a move to a folder, a trashing and a note typed during the lock are
// kept beside notes.db and stored, and shown, at the next start.
TEST_F(OndrelNotesList, AQuitWhileAnotherProgramHoldsNotesDbLosesNothing)
{
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Edit note: alpha"), deadline));
    QProcess holder;
    ASSERT_TRUE(holdNotesDatabase(holder));
    // What the tab says while the changes wait.
    const auto waiting = [&](const QString &count) {
        return windows().waitUntil(
            [&] {
                QString notice;
                return m_tree->find(QStringLiteral("Notes are busy"), {}, &notice) && notice.contains(count);
            },
            10s);
    };

    ASSERT_TRUE(press(QStringLiteral("Pin note: beta")));
    ASSERT_TRUE(waiting(QStringLiteral("One change waits")));
    // The folder menu's second entry, then Work after "No folder".
    EXPECT_TRUE(chooseFromRowMenu(QStringLiteral("alpha"),
                                  {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right"),
                                   QStringLiteral("Down"), QStringLiteral("Return")},
                                  [&] { return waiting(QStringLiteral("2 changes wait")); }));
    // Delete: the last entry.
    EXPECT_TRUE(chooseFromRowMenu(QStringLiteral("shopping"),
                                  {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                   QStringLiteral("Down"), QStringLiteral("Return")},
                                  [&] { return waiting(QStringLiteral("3 changes wait")); }));
    const std::optional<AccessibleRef> editor = m_tree->waitForNamed(QStringLiteral("Note"), deadline);
    ASSERT_TRUE(editor);
    const std::optional<QRect> editorBox = m_tree->extents(*editor);
    ASSERT_TRUE(editorBox && !editorBox->isEmpty());
    ASSERT_TRUE(input().clickAt(editorBox->center()));
    type(QStringLiteral("typed during the lock"));
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Not saved yet"), deadline));
    saveScreenshot(QStringLiteral("held"));

    // The quit waits a bounded time, then keeps what notes.db did not take.
    ASSERT_TRUE(m_ondrel->waitUntilCatches(SIGTERM, deadline));
    const auto quitAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_ondrel->terminate());
    ASSERT_TRUE(m_ondrel->waitForExit(deadline));
    EXPECT_LT(std::chrono::steady_clock::now() - quitAt, 15s);
    const std::optional<platform::ChildExitStatus> status = m_ondrel->exitStatus();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (platform::ChildExitStatus{platform::ChildExitStatus::Kind::Exited, 0})) << status->description().toStdString();
    const QString kept = desktop().ondrelDataDirectory() + QStringLiteral("/notes-recovery.json");
    EXPECT_TRUE(QFile::exists(kept));
    ASSERT_TRUE(releaseNotesDatabase(holder));
    EXPECT_EQ(column(betaID, QStringLiteral("pinned")), QStringLiteral("0")) << "held until the end";

    // The next start stores and shows every change and the typed note.
    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    m_tree = std::make_unique<AccessibleTree>(m_bus->address(), m_pid);
    EXPECT_TRUE(waitForColumn(betaID, QStringLiteral("pinned"), [](const QString &v) { return v == QStringLiteral("1"); }));
    EXPECT_EQ(column(alphaID, QStringLiteral("folder_uuid")), folderID);
    EXPECT_FALSE(column(shoppingID, QStringLiteral("deleted_at")).isEmpty());
    EXPECT_TRUE(liveNoteBodies().contains(QStringLiteral("typed during the lock"))) << liveNoteBodies().join(u'|').toStdString();
    EXPECT_EQ(liveNoteBodies().count(QStringLiteral("typed during the lock")), 1);
    EXPECT_FALSE(QFile::exists(kept));
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("Edit note: typed during the lock"), deadline));
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("Unpin note: beta"), deadline));
    EXPECT_FALSE(listShows(QStringLiteral("Edit note: shopping")));
    saveScreenshot(QStringLiteral("next-start"));
}

// "Delete Forever" asked while another program holds notes.db is kept for the
// next start; that start finds notes.db read-only and keeps it on; made
// writable, the note is restored and typed into. The start after that leaves
// the restored, edited note as it is: a kept change is applied only over what
// its note looked like when the change was asked.
TEST_F(OndrelNotesList, AKeptDeleteForeverSparesANoteRestoredAndEditedSince)
{
    const auto waiting = [&](const QString &count) {
        return windows().waitUntil(
            [&] {
                QString notice;
                return m_tree->find(QStringLiteral("Notes are busy"), {}, &notice) && notice.contains(count);
            },
            10s);
    };
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Edit note: beta"), deadline));
    ASSERT_TRUE(chooseFromRowMenu(QStringLiteral("beta"),
                                  {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                   QStringLiteral("Down"), QStringLiteral("Return")},
                                  [&] { return !column(betaID, QStringLiteral("deleted_at")).isEmpty(); }));
    ASSERT_TRUE(press(QStringLiteral("Show trash")));
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("beta, in trash"), 10s));
    QProcess holder;
    ASSERT_TRUE(holdNotesDatabase(holder));
    // Delete Forever, the trash menu's second entry, waits for notes.db.
    ASSERT_TRUE(chooseFromRowMenu(QStringLiteral("beta"), {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")},
                                  [&] { return waiting(QStringLiteral("One change waits")); }));
    ASSERT_TRUE(m_ondrel->waitUntilCatches(SIGTERM, deadline));
    ASSERT_TRUE(m_ondrel->terminate());
    ASSERT_TRUE(m_ondrel->waitForExit(deadline));
    const QString kept = desktop().ondrelDataDirectory() + QStringLiteral("/notes-recovery.json");
    ASSERT_TRUE(QFile::exists(kept));
    ASSERT_TRUE(releaseNotesDatabase(holder));

    // The next start finds notes.db read-only: the kept change stays kept.
    const QString notesDb = desktop().ondrelDataDirectory() + QStringLiteral("/notes.db");
    ASSERT_EQ(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), notesDb}), 0) << "chattr +i";
    OndrelProcess &second = startOndrelAndWait();
    const bool keptOn = waitForLineInFile(
                            second.standardErrorPath(),
                            [](const QString &line) { return line.contains(QStringLiteral("could not be stored yet")); }, 60s)
                            .has_value();
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), notesDb});
    ASSERT_TRUE(keptOn) << "the kept change was not tried at the start";
    ASSERT_FALSE(HasFailure());
    m_tree = std::make_unique<AccessibleTree>(m_bus->address(), m_pid);
    ASSERT_TRUE(QFile::exists(kept));

    // Made writable: a first change may still meet the file as it was opened
    // (read-only) and is asked again until notes.db has it; then the note is
    // restored (the trash menu's first entry) and typed into.
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Edit note: alpha"), deadline));
    bool pinned = false;
    for (int attempt = 0; attempt < 5 && !pinned; ++attempt) {
        ASSERT_TRUE(press(QStringLiteral("Pin note: alpha")));
        pinned = waitForColumn(alphaID, QStringLiteral("pinned"), [](const QString &v) { return v == QStringLiteral("1"); });
    }
    ASSERT_TRUE(pinned) << "notes.db took no change once writable";
    ASSERT_TRUE(press(QStringLiteral("Show trash")));
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("beta, in trash"), deadline));
    ASSERT_TRUE(chooseFromRowMenu(QStringLiteral("beta"), {QStringLiteral("Down"), QStringLiteral("Return")},
                                  [&] { return column(betaID, QStringLiteral("deleted_at")).isEmpty(); }));
    ASSERT_TRUE(press(QStringLiteral("Show notes")));
    ASSERT_TRUE(press(QStringLiteral("Edit note: beta")));
    type(QStringLiteral(" edited"));
    ASSERT_TRUE(waitForColumn(betaID, QStringLiteral("body"),
                              [](const QString &body) { return body.contains(QStringLiteral("edited")); }));
    ASSERT_TRUE(m_ondrel->waitUntilCatches(SIGTERM, deadline));
    ASSERT_TRUE(m_ondrel->terminate());
    ASSERT_TRUE(m_ondrel->waitForExit(deadline));
    const QString edited = column(betaID, QStringLiteral("body"));

    // The start after that applies what was kept: the restored, edited note stays.
    OndrelProcess &third = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(windows().waitUntil([&] { return !QFile::exists(kept); }, deadline)) << "the kept change was not taken";
    EXPECT_EQ(column(betaID, QStringLiteral("body")), edited);
    EXPECT_TRUE(column(betaID, QStringLiteral("deleted_at")).isEmpty());
    (void)third;
}

TEST_F(OndrelNotesList, APastedCyrillicPrefixFindsTheNote)
{
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Edit note: alpha"), deadline));
    // The person pastes the two letters into the search field.
    ASSERT_TRUE(copyToClipboard(QStringLiteral("ив")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+f")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+v")));
    EXPECT_TRUE(windows().waitUntil(
        [&] {
            return listShows(QStringLiteral("Edit note: Позвонить Ивану")) && !listShows(QStringLiteral("Edit note: alpha"));
        },
        deadline));
    saveScreenshot(QStringLiteral("cyrillic-results"));
}

// While another program holds notes.db, the notes search and the tab strip
// answer as they always do: each typed letter shows in the search field, a
// click on another tab shows its page and a click back shows Notes, at
// once (within 200 ms as a rule). The tab keeps the list it showed and says the notes are
// busy, never that nothing matches; once the other program lets go the
// search's notes show without another key.
TEST_F(OndrelNotesList, WhileAnotherProgramHoldsNotesDbTheSearchAndTheTabsAnswerAtOnce)
{
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Edit note: beta"), deadline));
    QProcess holder;
    ASSERT_TRUE(holdNotesDatabase(holder));

    std::vector<std::pair<QString, std::chrono::milliseconds>> answers;
    const auto since = [](std::chrono::steady_clock::time_point asked) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    };
    const auto typeSearch = [&](const QString &text) {
        ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+f")));
        const std::optional<AccessibleRef> search = m_tree->waitForFocusedField(deadline);
        ASSERT_TRUE(search) << "the search field does not have the keyboard";
        QString typed;
        for (const QChar letter : text) {
            typed += letter;
            const auto pressed = std::chrono::steady_clock::now();
            ASSERT_TRUE(input().pressChord(QString(letter)));
            ASSERT_TRUE(windows().waitUntil([&] { return m_tree->text(*search) == typed; }, deadline)) << typed.toStdString();
            answers.emplace_back(QStringLiteral("typed ") + typed, since(pressed));
        }
    };
    // A page shows where the search field stood: the time to the first frame
    // that changed most of that place, then the page is named (untimed).
    std::optional<QRect> pagePlace;
    const auto clickTab = [&](const QString &title, const QString &pageShows) {
        const std::optional<AccessibleRef> button = m_tree->waitForNamed(title, deadline);
        const std::optional<QRect> box = button ? m_tree->extents(*button) : std::nullopt;
        ASSERT_TRUE(box && !box->isEmpty()) << title.toStdString();
        ASSERT_TRUE(pagePlace && !pagePlace->isEmpty());
        const QImage before = windows().grab(*pagePlace);
        const int most = pagePlace->width() * pagePlace->height() / 4;
        const auto clicked = std::chrono::steady_clock::now();
        ASSERT_TRUE(input().clickAt(box->center()));
        ASSERT_TRUE(windows().waitUntil([&] { return differingPixels(windows().grab(*pagePlace), before) > most; }, deadline))
            << title.toStdString();
        answers.emplace_back(QStringLiteral("tab ") + title, since(clicked));
        ASSERT_TRUE(windows().waitUntil([&] { return listShows(pageShows); }, deadline)) << pageShows.toStdString();
    };

    typeSearch(QStringLiteral("alpha"));
    ASSERT_FALSE(HasFatalFailure());
    // The tab says why its list stays; the list it showed is kept, never "nothing matches".
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("Notes are busy"), deadline));
    EXPECT_TRUE(listShows(QStringLiteral("Edit note: beta")));
    EXPECT_FALSE(listShows(QStringLiteral("Nothing matches")));
    saveScreenshot(QStringLiteral("notes-busy"));

    // The Overview's rows, then the Notes page built anew, which has read no list yet.
    if (const std::optional<AccessibleRef> field = m_tree->waitFor(QStringLiteral("Search notes"), deadline))
        pagePlace = m_tree->extents(*field);
    clickTab(QStringLiteral("Overview"), QStringLiteral("Clipboard: "));
    clickTab(QStringLiteral("Notes"), QStringLiteral("Search notes"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("Notes are busy"), deadline));
    EXPECT_FALSE(listShows(QStringLiteral("No notes yet")));
    typeSearch(QStringLiteral("alpha"));
    ASSERT_FALSE(HasFatalFailure());
    // A main thread that waits on notes.db answers after seconds. The
    // answers' median is held to 200 ms and each one to a second, as one
    // answer alone can be slow on a loaded machine whatever the notes do.
    std::vector<std::chrono::milliseconds> times;
    for (const auto &[what, took] : answers) {
        std::cout << what.toStdString() << ": " << took.count() << " ms\n";
        EXPECT_LT(took, 1000ms) << what.toStdString();
        times.push_back(took);
    }
    std::sort(times.begin(), times.end());
    ASSERT_FALSE(times.empty());
    EXPECT_LT(times[times.size() / 2], 200ms) << "the median answer";

    // The other program lets go: the search's one note shows, and the notice goes.
    ASSERT_TRUE(releaseNotesDatabase(holder));
    EXPECT_TRUE(windows().waitUntil(
        [&] { return listShows(QStringLiteral("Edit note: alpha")) && !listShows(QStringLiteral("Edit note: beta")); }, deadline));
    EXPECT_TRUE(windows().waitUntil([&] { return !listShows(QStringLiteral("Notes are busy")); }, deadline));
    saveScreenshot(QStringLiteral("notes-free-again"));
}

/// 2,000 notes, "note 0001" the newest and "note 2000" the oldest, the last row.
class OndrelNotesLongList : public OndrelNotesList
{
protected:
    QString seed(double now) const override
    {
        // Put together without QString::arg, which would take printf's %0… for its own.
        return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)\n"
                              "INSERT INTO notes (uuid, body, created_at)\n"
                              "SELECT printf('00000000-0000-4000-8000-%012d', i), printf('note %04d', i), ")
            + QString::number(now, 'f', 0) + QStringLiteral(" - i FROM n;");
    }
};

TEST_F(OndrelNotesLongList, DraggingTheScrollBarToTheEndShowsTheLastNoteWhichOpens)
{
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Edit note: note 0001"), deadline));
    EXPECT_FALSE(listShows(QStringLiteral("Edit note: note 2000")));
    const std::optional<AccessibleRef> bar = m_tree->waitFor(QStringLiteral("Scroll notes"), deadline);
    ASSERT_TRUE(bar);
    const std::optional<QRect> track = m_tree->extents(*bar);
    ASSERT_TRUE(track && !track->isEmpty());
    // The handle is at the top of its track, drawn after the bar's clear
    // gutter on its left: drag it past the bottom.
    const int handleX = track->right() - 3;
    ASSERT_TRUE(input().moveTo(QPoint(handleX, track->top() + 2)));
    ASSERT_TRUE(input().press());
    for (int step = 1; step <= 8; ++step)
        ASSERT_TRUE(input().moveTo(QPoint(handleX, track->top() + 2 + (track->height() + 40) * step / 8)));
    ASSERT_TRUE(input().release());
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Edit note: note 2000"), deadline));
    EXPECT_FALSE(listShows(QStringLiteral("Edit note: note 0001")));
    saveScreenshot(QStringLiteral("long-list-end"));
    ASSERT_TRUE(press(QStringLiteral("Edit note: note 2000")));
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("Note being edited"), 10s));
}

TEST_F(OndrelNotes, AnUnusableNotesDbLeavesOndrelWithoutNotes)
{
    // A folder where the database file should be.
    ASSERT_TRUE(QDir().mkpath(desktop().ondrelDataDirectory() + QStringLiteral("/notes.db")));
    OndrelProcess &ondrel = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(waitForLineInFile(
                    ondrel.standardErrorPath(),
                    [](const QString &line) { return line.contains(QStringLiteral("notes subsystem init failed: ")); },
                    deadline)
                    .has_value());
    // No notes shortcut: the chord opens nothing (its step has run: the line is logged).
    ASSERT_TRUE(input().pressChord(QStringLiteral("alt+super+n")));
    EXPECT_FALSE(waitForPanel(3s));
    saveScreenshot(QStringLiteral("no-panel"));
}

/// notes.db refusing writes or reads at launch, then put right while Ondrel runs.
class OndrelNotesRefused : public OndrelNotes
{
protected:
    void SetUp() override
    {
        OndrelNotes::SetUp();
        if (HasFatalFailure())
            return;
        // A first run makes notes.db with its tables; then notes are written into it.
        OndrelProcess &first = startOndrelAndWait();
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(first.waitUntilCatches(SIGTERM, deadline));
        ASSERT_TRUE(first.terminate());
        ASSERT_TRUE(first.waitForExit(deadline));
        QStringList rows;
        for (int i = 0; i < 300; ++i)
            rows.append(QStringLiteral("('5EED%1-0000-4000-8000-000000000000', 'stored note %1 with some words to fill the page', %2)")
                            .arg(i, 4, 10, QLatin1Char('0'))
                            .arg(1'700'000'000 + i));
        ASSERT_TRUE(runOnNotesDatabase(QStringLiteral("INSERT INTO notes (uuid, body, created_at) VALUES ") + rows.join(u',')
                                       + QStringLiteral(";")));
        m_bus = std::make_unique<AccessibilityBus>(desktop(), true);
        ASSERT_TRUE(m_bus->isRunning()) << m_bus->failure().toStdString();
    }
    void TearDown() override
    {
        // The file is left so the desktop can be removed.
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), notesDb()});
        m_tree.reset();
        m_bus.reset();
        OndrelNotes::TearDown();
    }
    QString notesDb() { return desktop().ondrelDataDirectory() + QStringLiteral("/notes.db"); }
    /// One value sqlite3 reads from notes.db.
    QString query(const QString &sql)
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), notesDb(), sql});
        sqlite.waitForFinished(10000);
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    }
    /// Starts Ondrel, opens the Notes tab and types `text` into its editor.
    void startAndType(const QString &text)
    {
        startOndrelAndWait();
        ASSERT_FALSE(HasFailure());
        m_tree = std::make_unique<AccessibleTree>(m_bus->address(), m_pid);
        ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();
        type(text);
    }
    /// The person is told `prefix…` on the Notes tab.
    bool tells(const QString &prefix) { return m_tree->waitFor(prefix, deadline).has_value(); }

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<AccessibleTree> m_tree;
};

// A read-only notes.db at launch: a pin is refused with a word, the typed note
// is said not to be saved and is kept, and it is stored without another key
// once the file is writable again.
TEST_F(OndrelNotesRefused, AReadOnlyNotesDbSaysSoAndStoresTheTypedNoteOnceWritable)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), notesDb()}), 0) << "chattr +i";
    startAndType(QStringLiteral("typed while read only"));
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(tells(QStringLiteral("Notes cannot be saved: the notes database is read-only")));
    ASSERT_TRUE(pressAccessible(*m_tree, QStringLiteral("Pin note: stored note 0299")));
    EXPECT_TRUE(tells(QStringLiteral("Could not pin a note: the notes database is read-only.")));
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("Pin note: stored note 0299"), deadline)) << "the list shows the note unpinned";
    saveScreenshot(QStringLiteral("read-only"));

    ASSERT_EQ(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), notesDb()}), 0);
    EXPECT_TRUE(windows().waitUntil(
        [&] { return liveNoteBodies().contains(QStringLiteral("typed while read only")); }, 90s));
    EXPECT_TRUE(windows().waitUntil([&] { return !m_tree->find(QStringLiteral("Notes cannot be saved")); }, deadline));
}

// A damaged notes.db (a page of its notes overwritten): the tab says the notes
// cannot be read rather than that there are none, the typed note is said not
// to be saved and is kept, and it is stored once the file is sound again.
TEST_F(OndrelNotesRefused, ADamagedNotesDbSaysSoAndStoresTheTypedNoteOnceSound)
{
    const QString sound = desktop().rootPath() + QStringLiteral("/sound-notes.db");
    ASSERT_TRUE(QFile::copy(notesDb(), sound));
    const qint64 pageSize = query(QStringLiteral("PRAGMA page_size;")).toLongLong();
    const qint64 root = query(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'notes';")).toLongLong();
    ASSERT_GT(pageSize, 0);
    ASSERT_GT(root, 1);
    {
        QFile file(notesDb());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek((root - 1) * pageSize));
        file.write(QByteArray(pageSize, '\x5A'));
    }
    ASSERT_NE(query(QStringLiteral("PRAGMA quick_check;")), QStringLiteral("ok"));

    startAndType(QStringLiteral("typed while damaged"));
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(tells(QStringLiteral("Notes cannot be read: the notes database is damaged.")));
    EXPECT_FALSE(m_tree->find(QStringLiteral("No notes yet")));
    EXPECT_TRUE(tells(QStringLiteral("Notes cannot be saved: the notes database is damaged")));
    saveScreenshot(QStringLiteral("damaged"));

    // The sound copy is put back in its place.
    const QString replacing = notesDb() + QStringLiteral(".replacing");
    ASSERT_TRUE(QFile::copy(sound, replacing));
    ASSERT_EQ(::rename(QFile::encodeName(replacing).constData(), QFile::encodeName(notesDb()).constData()), 0);
    EXPECT_TRUE(windows().waitUntil(
        [&] { return liveNoteBodies().contains(QStringLiteral("typed while damaged")); }, 90s));
    EXPECT_TRUE(windows().waitUntil([&] { return !m_tree->find(QStringLiteral("Notes cannot be saved")); }, deadline));
}


// notes.db damaged in its schema page: the Notes tab names the damage and what
// to do, rather than advising a restart that reads the same file again.
TEST_F(OndrelNotesRefused, ANotesDbDamagedInItsSchemaIsNamedWithWhatToDo)
{
    {
        // The schema lives on the first page, after the 100-byte file header.
        QFile file(notesDb());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(100));
        file.write(QByteArray(1024, '\x5A'));
    }
    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    m_tree = std::make_unique<AccessibleTree>(m_bus->address(), m_pid);
    const pid_t pid = m_pid;
    const auto notch = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
    ASSERT_TRUE(notch);
    ASSERT_TRUE(input().clickAt(notch->geometry.center()));
    const auto panel = waitForPanel();
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    ASSERT_TRUE(windows().waitForInputFocus(*panel, deadline));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Control_L+3")));
    QString said;
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("Notes cannot be opened: the notes database is damaged."), deadline));
    ASSERT_TRUE(m_tree->find(QStringLiteral("Notes cannot be opened"), {}, &said));
    EXPECT_TRUE(said.contains(QStringLiteral("A restart does not mend it"))) << said.toStdString();
    EXPECT_FALSE(m_tree->find(QStringLiteral("The panel could not be opened")));
    saveScreenshot(QStringLiteral("damaged-schema"));
}

// notes.db damaged in the page that records its upgrades (the names in its
// rows overwritten): the Notes tab names the damage and what to do, not a
// newer version, and does not say it tries again by itself.
TEST_F(OndrelNotesRefused, ADamagedRecordOfUpgradesIsNamedAsDamage)
{
    const qint64 pageSize = query(QStringLiteral("PRAGMA page_size;")).toLongLong();
    const qint64 root = query(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'ondrel_migrations';")).toLongLong();
    ASSERT_GT(pageSize, 0);
    ASSERT_GT(root, 1);
    {
        QFile file(notesDb());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek((root - 1) * pageSize));
        QByteArray page = file.read(pageSize);
        const QByteArray name("v1_notes");
        const qsizetype at = page.indexOf(name);
        ASSERT_GE(at, 0) << "no upgrade named in the page";
        page.replace(at, name.size(), QByteArray(name.size(), '\xFF'));
        ASSERT_TRUE(file.seek((root - 1) * pageSize));
        ASSERT_EQ(file.write(page), pageSize);
    }
    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    m_tree = std::make_unique<AccessibleTree>(m_bus->address(), m_pid);
    const pid_t pid = m_pid;
    const auto notch = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
    ASSERT_TRUE(notch);
    ASSERT_TRUE(input().clickAt(notch->geometry.center()));
    const auto panel = waitForPanel();
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    ASSERT_TRUE(windows().waitForInputFocus(*panel, deadline));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Control_L+3")));
    QString said;
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("Notes cannot be opened"), deadline));
    ASSERT_TRUE(m_tree->find(QStringLiteral("Notes cannot be opened"), {}, &said));
    EXPECT_TRUE(said.contains(QStringLiteral("the notes database is damaged."))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("A restart does not mend it"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("newer"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("tries again by itself"))) << said.toStdString();
    saveScreenshot(QStringLiteral("damaged-upgrades"));
}

/// Notes with the desktop's notification server, which records what Ondrel tells.
class OndrelNotesTold : public OndrelNotes
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.notificationServer = true;
        return options;
    }
    void TearDown() override
    {
        // The folder is let go so the desktop can be removed.
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), desktop().ondrelDataDirectory()});
        OndrelNotes::TearDown();
    }
};

// A quit that can keep the typed note neither in notes.db (held by another
// program) nor beside it (the folder takes no new file, as a full disk
// would not) tells the person before Ondrel ends, with the note's words.
TEST_F(OndrelNotesTold, AQuitThatCannotKeepTheNoteTellsThePersonWithItsWords)
{
    {
        // A first run makes notes.db.
        OndrelProcess &first = startOndrelAndWait();
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(first.waitUntilCatches(SIGTERM, deadline));
        ASSERT_TRUE(first.terminate());
        ASSERT_TRUE(first.waitForExit(deadline));
    }
    OndrelProcess &ondrel = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    QProcess holder;
    ASSERT_TRUE(holdNotesDatabase(holder));
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();
    type(QStringLiteral("words with nowhere to go"));
    // The write has waited out the lock and failed.
    ASSERT_TRUE(waitForLineInFile(
                    ondrel.standardErrorPath(),
                    [](const QString &line) { return line.contains(QStringLiteral("could not be saved")); }, 60s)
                    .has_value());
    ASSERT_EQ(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), desktop().ondrelDataDirectory()}), 0)
        << "chattr +i";

    ASSERT_TRUE(ondrel.waitUntilCatches(SIGTERM, deadline));
    ASSERT_TRUE(ondrel.terminate());
    ASSERT_TRUE(ondrel.waitForExit(deadline));
    const auto told = desktop().waitForNotificationCall(
        [](const QJsonObject &call) {
            return call.value(QStringLiteral("call")).toString() == QStringLiteral("Notify")
                   && call.value(QStringLiteral("summary")).toString() == QStringLiteral("Your last notes could not be saved");
        },
        5s);
    ASSERT_TRUE(told) << "nothing reached the notification server";
    EXPECT_TRUE(told->value(QStringLiteral("body")).toString().contains(QStringLiteral("words with nowhere to go")))
        << told->value(QStringLiteral("body")).toString().toStdString();
    EXPECT_FALSE(QFileInfo::exists(desktop().ondrelDataDirectory() + QStringLiteral("/notes-recovery.json")));
    ASSERT_TRUE(releaseNotesDatabase(holder));
}

// notes.db held by another program when Ondrel starts: Notes open once it
// lets go, without a restart, and take what is typed.
TEST_F(OndrelNotes, ANotesDbHeldWhenOndrelStartsOpensOnceLetGo)
{
    {
        OndrelProcess &first = startOndrelAndWait();
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(first.waitUntilCatches(SIGTERM, deadline));
        ASSERT_TRUE(first.terminate());
        ASSERT_TRUE(first.waitForExit(deadline));
    }
    QProcess holder;
    ASSERT_TRUE(holdNotesDatabase(holder));
    AccessibilityBus bus(desktop(), true);
    ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
    OndrelProcess &ondrel = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    AccessibleTree tree(bus.address(), m_pid);
    // The opening has met the lock.
    ASSERT_TRUE(waitForLineInFile(
                    ondrel.standardErrorPath(),
                    [](const QString &line) { return line.contains(QStringLiteral("notes subsystem init failed: ")); }, 60s)
                    .has_value());
    // The Notes tab (the third) says what stops it.
    const pid_t pid = m_pid;
    const auto notch = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
    ASSERT_TRUE(notch);
    ASSERT_TRUE(input().clickAt(notch->geometry.center()));
    const auto panel = waitForPanel();
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    ASSERT_TRUE(windows().waitForInputFocus(*panel, deadline));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Control_L+3")));
    EXPECT_TRUE(tree.waitFor(QStringLiteral("Notes are waiting for another program"), deadline));
    saveScreenshot(QStringLiteral("waiting-for-notes-db"));

    // Let go: the same tab becomes the Notes tab, and takes what is typed.
    ASSERT_TRUE(releaseNotesDatabase(holder));
    const std::optional<AccessibleRef> editor = tree.waitForNamed(QStringLiteral("Note"), deadline);
    ASSERT_TRUE(editor) << "the tab did not become the Notes tab";
    const std::optional<QRect> editorBox = tree.extents(*editor);
    ASSERT_TRUE(editorBox && !editorBox->isEmpty());
    ASSERT_TRUE(input().clickAt(editorBox->center()));
    type(QStringLiteral("after the lock"));
    EXPECT_TRUE(waitForNotes({QStringLiteral("after the lock")})) << liveNoteBodies().join(u'|').toStdString();
    saveScreenshot(QStringLiteral("opened-after-the-lock"));
}

/// The desktop's X server: the one Xvfb this test started.
std::optional<pid_t> xServerOf(pid_t test)
{
    for (const pid_t pid : descendantsOf(test)) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Xvfb")
            return pid;
    }
    return std::nullopt;
}

// A quit while the X server is stopped (it answers nothing, and Qt's own
// connection waits on it as a window goes) ends in a bounded time.
TEST_F(OndrelNotes, AQuitWithTheXServerStoppedEndsInTime)
{
    OndrelProcess &ondrel = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    const auto panel = openNotes();
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    type(QStringLiteral("typed before the display stopped"));
    // The panel closes; nothing paints any more.
    ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
    ASSERT_TRUE(waitForNotes({QStringLiteral("typed before the display stopped")}));
    ASSERT_TRUE(windows().waitUntil([&] { return !waitForPanel(0s); }, deadline));
    ASSERT_TRUE(ondrel.waitUntilCatches(SIGTERM, deadline));
    const std::optional<pid_t> server = xServerOf(::getpid());
    ASSERT_TRUE(server) << "no Xvfb found among the test's processes";
    ASSERT_EQ(::kill(*server, SIGSTOP), 0);
    const auto quitAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(ondrel.terminate());
    const bool ended = ondrel.waitForExit(60s);
    const auto took = std::chrono::steady_clock::now() - quitAt;
    ::kill(*server, SIGCONT);
    ASSERT_TRUE(ended) << "Ondrel waited on the stopped X server";
    EXPECT_LT(took, 30s);
    EXPECT_EQ(liveNoteBodies(), QStringList{QStringLiteral("typed before the display stopped")});
}

// A note typed but not stored yet (another program holds notes.db, as in the
// pause before its write) when the display ends, as a logout ends it: Ondrel
// keeps it for the next start before it ends, and the run is not recorded as
// a quit it was not.
TEST_F(OndrelNotes, ANoteNotStoredWhenTheDisplayEndsIsKeptAndTheEndIsNoQuit)
{
    // With its display gone Ondrel's loop waits on a connection that no longer answers until it ends.
    allowMainThreadStalls(QStringLiteral("the display ends under a running Ondrel"));
    {
        // A first run makes notes.db.
        OndrelProcess &first = startOndrelAndWait();
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(first.waitUntilCatches(SIGTERM, deadline));
        ASSERT_TRUE(first.terminate());
        ASSERT_TRUE(first.waitForExit(deadline));
    }
    OndrelProcess &ondrel = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    QProcess holder;
    ASSERT_TRUE(holdNotesDatabase(holder));
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();
    type(QStringLiteral("typed as the display ended"));
    // Its write has waited out the lock: the words are in Ondrel only.
    ASSERT_TRUE(waitForLineInFile(
                    ondrel.standardErrorPath(),
                    [](const QString &line) { return line.contains(QStringLiteral("could not be saved")); }, 60s)
                    .has_value());

    const std::optional<pid_t> server = xServerOf(::getpid());
    ASSERT_TRUE(server) << "no Xvfb found among the test's processes";
    // The test's own connections outlive the server.
    platform::x11::installLostConnectionHandler();
    for (Display *own : {windows().display(), input().display()})
        if (own)
            XSetIOErrorExitHandler(own, [](Display *, void *) {}, nullptr);
    ASSERT_EQ(::kill(*server, SIGKILL), 0);
    ASSERT_TRUE(ondrel.waitForExit(deadline)) << "Ondrel outlived its X server";

    QFile kept(desktop().ondrelDataDirectory() + QStringLiteral("/notes-recovery.json"));
    const bool read = kept.open(QIODevice::ReadOnly);
    const QString keptText = read ? QString::fromUtf8(kept.readAll()) : QString();
    ASSERT_TRUE(releaseNotesDatabase(holder));
    EXPECT_TRUE(keptText.contains(QStringLiteral("typed as the display ended"))
                || liveNoteBodies().contains(QStringLiteral("typed as the display ended")))
        << "kept: " << keptText.toStdString() << "\n" << ondrel.standardError().right(4000).toStdString();

    // The run's line: the first run's quit, then this one, which was no quit.
    const core::LaunchGuardFiles files = core::LaunchGuardFiles::inDataDirectory(desktop().ondrelDataDirectory());
    ASSERT_TRUE(windows().waitUntil([&] { return files.readRuns().size() == 2; }, deadline))
        << files.readRuns().size() << " runs";
    EXPECT_NE(files.readRuns().last().ending, core::LaunchRun::Ending::Quit);
}

// A half-typed checklist line ("Add a line", no Return) when Ondrel quits
// while another program holds notes.db: the line joins the note before the
// quit keeps it, and the next start stores it with the note.
TEST_F(OndrelNotes, AHalfTypedListLineAtAQuitUnderALockIsKept)
{
    {
        OndrelProcess &first = startOndrelAndWait();
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(first.waitUntilCatches(SIGTERM, deadline));
        ASSERT_TRUE(first.terminate());
        ASSERT_TRUE(first.waitForExit(deadline));
    }
    AccessibilityBus bus(desktop(), true);
    ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
    OndrelProcess &ondrel = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    AccessibleTree tree(bus.address(), m_pid);
    QProcess holder;
    ASSERT_TRUE(holdNotesDatabase(holder));
    ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();
    type(QStringLiteral("groceries"));
    ASSERT_TRUE(pressAccessible(tree, QStringLiteral("Turn this note into a list")));
    const std::optional<AccessibleRef> field = tree.waitForNamed(QStringLiteral("Add a line to the list"), deadline);
    ASSERT_TRUE(field) << "the note did not become a list";
    // Once it is laid out.
    std::optional<QRect> box;
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            box = tree.extents(*field);
            return box && !box->isEmpty();
        },
        deadline));
    ASSERT_TRUE(input().clickAt(box->center()));
    type(QStringLiteral("pears"));
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            const std::optional<QString> text = tree.text(*field);
            return text && text->contains(QStringLiteral("pears"));
        },
        deadline))
        << "the line was not typed";

    ASSERT_TRUE(ondrel.waitUntilCatches(SIGTERM, deadline));
    ASSERT_TRUE(ondrel.terminate());
    ASSERT_TRUE(ondrel.waitForExit(deadline));
    QFile kept(desktop().ondrelDataDirectory() + QStringLiteral("/notes-recovery.json"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "nothing was kept";
    const QString keptText = QString::fromUtf8(kept.readAll());
    kept.close();
    EXPECT_TRUE(keptText.contains(QStringLiteral("pears"))) << keptText.toStdString();
    ASSERT_TRUE(releaseNotesDatabase(holder));

    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    const auto lines = [&] {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"),
                                                 desktop().ondrelDataDirectory() + QStringLiteral("/notes.db"),
                                                 QStringLiteral("SELECT text FROM note_items ORDER BY position;")});
        sqlite.waitForFinished(10000);
        return QString::fromUtf8(sqlite.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };
    EXPECT_TRUE(windows().waitUntil([&] { return lines().contains(QStringLiteral("pears")); }, deadline))
        << lines().join(u'|').toStdString();
}
} // namespace

} // namespace ferrick::e2e
