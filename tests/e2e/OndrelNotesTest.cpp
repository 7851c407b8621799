// Notes in the running Ondrel, driven as a person would: the notes shortcut
// opening the Notes tab with the editor taking the keys, typed lines stored in
// notes.db a pause after the last key, Ctrl+Return starting a new note, a
// SIGTERM right after typing keeping the text, the trash swept at launch, and
// a notes.db that cannot be opened leaving Ondrel without notes.
#include "FileWait.h"
#include "PrivateDesktopTest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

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

    pid_t m_pid = 0;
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

} // namespace

} // namespace ferrick::e2e
