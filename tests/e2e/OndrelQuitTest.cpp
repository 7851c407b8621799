// A quit in the bubble (a display without a notch, the default form) with
// each of the hub's pages showing, as a person leaves it: the panel open on a
// tab, a note typed, the focus timer running, a shortcut recorder listening or
// its arrival check waiting. Every quit ends Ondrel with status 0, the launch
// guard records it as a quit (no crash), and nothing opens Ondrel again.
#include "AccessibleCase.h"
#include "FileWait.h"
#include "PrivateDesktopTest.h"

#include "FerrickCore/LaunchGuardFiles.h"
#include "FerrickCore/LaunchRun.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <csignal>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

class OndrelQuitInTheBubble;

/// What shows when Ondrel is asked to quit.
struct ShowingRow {
    const char *name;
    /// Makes it show, from the open panel; false (with a failure added) when it could not.
    bool (*show)(OndrelQuitInTheBubble &);
    /// Quits with the status menu's "Quit Ondrel" (else with SIGTERM, as a logout does).
    bool fromTheMenu = false;
};

void PrintTo(const ShowingRow &row, std::ostream *out)
{
    *out << row.name;
}

class OndrelQuitInTheBubble : public AccessibleCase<PrivateDesktopTest>,
                              public ::testing::WithParamInterface<ShowingRow>
{
public:
    pid_t pid() const { return m_ondrel->pid(); }
    AccessibleTree &objects() { return tree(pid()); }

    /// The panel's window while it shows.
    std::optional<WindowInfo> panel(std::chrono::milliseconds timeout = deadline)
    {
        const pid_t ondrel = pid();
        return windows().waitForWindow(
            [ondrel](const WindowInfo &w) { return w.pid == ondrel && w.isViewable && w.geometry.height() > 200; },
            timeout);
    }

    /// Opens the panel with a click on the tab at the screen's right edge.
    bool openPanel()
    {
        const pid_t ondrel = pid();
        const QRect screen = desktop().monitorGeometries().first();
        const auto tab = windows().waitForWindow(
            [&](const WindowInfo &w) {
                return w.pid == ondrel && w.isViewable && w.geometry.size() == QSize(26, 92)
                    && w.geometry.right() == screen.right();
            },
            deadline);
        if (!tab) {
            ADD_FAILURE() << "no tab at the edge: " << windows().describeAll().toStdString();
            return false;
        }
        input().clickAt(tab->geometry.center());
        const auto open = panel();
        if (!open) {
            ADD_FAILURE() << "the tab opened no panel: " << windows().describeAll().toStdString();
            return false;
        }
        return windows().waitUntilStill(open->geometry, deadline);
    }

    /// Presses the object a screen reader names exactly `name` (a tab, a button).
    bool pressNamed(const QString &name)
    {
        AccessibleTree &tree = objects();
        const auto target
            = tree.waitFor(name, deadline, [&](const AccessibleRef &ref) {
                  // The Overview tab's list shares its strip button's name; only a control presses.
                  return tree.name(ref) == name && tree.isPressable(ref);
              });
        if (!target || !(tree.doAction(*target, QStringLiteral("Press")) || tree.doAction(*target, QStringLiteral("Toggle")))) {
            ADD_FAILURE() << "nothing to press named " << name.toStdString();
            return false;
        }
        return true;
    }

    /// Waits until an object whose spoken name starts with `prefix` shows.
    bool shows(const QString &prefix)
    {
        if (objects().waitFor(prefix, deadline))
            return true;
        ADD_FAILURE() << "nothing shows named " << prefix.toStdString() << "…";
        return false;
    }

    /// Shows the tab named `name` and waits for its page to settle.
    bool showTab(const QString &name)
    {
        if (!pressNamed(name))
            return false;
        const auto open = panel();
        return open && windows().waitUntilStill(open->geometry, deadline);
    }

    /// The settings page's Shortcuts section, from the panel's gear.
    bool showShortcutsSettings()
    {
        return pressNamed(QStringLiteral("Shortcuts and settings")) && pressNamed(QStringLiteral("Shortcuts settings"))
            && shows(QStringLiteral("Check that "));
    }

    /// Presses the notes shortcut once it is taken; true once the panel shows,
    /// stands still and has the keyboard (the note's field has it then).
    bool openNotesByShortcut()
    {
        if (!waitForShortcut(QStringLiteral("notes.open")) || !input().pressChord(QStringLiteral("alt+super+n"))) {
            ADD_FAILURE() << "the notes shortcut was not taken";
            return false;
        }
        const auto open = panel();
        if (!open || !windows().waitUntilStill(open->geometry, deadline) || !windows().waitForInputFocus(*open, deadline)) {
            ADD_FAILURE() << "the notes shortcut opened no panel that takes keys";
            return false;
        }
        return true;
    }

    /// Types lower-case letters and spaces key by key; true once the focused
    /// field reads `text` (every key has reached it).
    bool type(const QString &text)
    {
        for (const QChar c : text)
            if (!input().pressChord(c == QLatin1Char(' ') ? QStringLiteral("space") : QString(c)))
                return false;
        AccessibleTree &tree = objects();
        const bool typed = windows().waitUntil(
            [&] {
                const auto field = tree.waitForFocusedField(1s);
                return field && tree.text(*field) == text;
            },
            deadline);
        if (!typed)
            ADD_FAILURE() << "the note's field does not read what was typed";
        return typed;
    }

    static inline const QString typedNote = QStringLiteral("typed before the quit");

protected:
    OndrelProcess *m_ondrel = nullptr;
};

bool showsTab(OndrelQuitInTheBubble &c, const char *name)
{
    return c.openPanel() && c.showTab(QString::fromLatin1(name));
}

const ShowingRow rows[] = {
    {"Overview", [](OndrelQuitInTheBubble &c) { return showsTab(c, "Overview"); }},
    {"FocusWithTheTimerRunning",
     [](OndrelQuitInTheBubble &c) {
         return showsTab(c, "Focus") && c.pressNamed(QStringLiteral("Start")) && c.shows(QStringLiteral("Focus — "));
     },
     true},
    {"NotesWithATypedNote",
     [](OndrelQuitInTheBubble &c) {
         // As a person does: the notes shortcut, then the note.
         return c.openNotesByShortcut() && c.type(OndrelQuitInTheBubble::typedNote);
     },
     true},
    {"NotesWithATypedNoteBySignal",
     [](OndrelQuitInTheBubble &c) { return c.openNotesByShortcut() && c.type(OndrelQuitInTheBubble::typedNote); }},
    {"Dictation", [](OndrelQuitInTheBubble &c) { return showsTab(c, "Dictation"); }},
    {"Clipboard", [](OndrelQuitInTheBubble &c) { return showsTab(c, "Clipboard"); }},
    {"Media", [](OndrelQuitInTheBubble &c) { return showsTab(c, "Media"); }},
    {"Audio", [](OndrelQuitInTheBubble &c) { return showsTab(c, "Audio"); }},
    {"Shelf", [](OndrelQuitInTheBubble &c) { return showsTab(c, "Shelf"); }},
    {"Keyboard", [](OndrelQuitInTheBubble &c) { return showsTab(c, "Keyboard"); }},
    {"Previews", [](OndrelQuitInTheBubble &c) { return showsTab(c, "Previews"); }},
    {"Permissions", [](OndrelQuitInTheBubble &c) { return showsTab(c, "Permissions"); }},
    {"ShortcutsWithARecorderListening",
     [](OndrelQuitInTheBubble &c) {
         AccessibleTree &tree = c.objects();
         if (!c.openPanel() || !c.showShortcutsSettings())
             return false;
         const auto chip = tree.waitFor(QString(), deadline, [&](const AccessibleRef &ref) {
             return tree.name(ref).endsWith(QStringLiteral(", click to change"));
         });
         return chip && tree.doAction(*chip, QStringLiteral("Press")) && c.shows(QStringLiteral("Listening for a new "));
     }},
    {"ShortcutsWithAnArrivalCheckWaiting",
     [](OndrelQuitInTheBubble &c) {
         AccessibleTree &tree = c.objects();
         if (!c.openPanel() || !c.showShortcutsSettings())
             return false;
         const auto check = tree.waitFor(QStringLiteral("Check that "), deadline);
         return check && tree.doAction(*check, QStringLiteral("Press")) && c.shows(QStringLiteral("Press it now"));
     }},
};

TEST_P(OndrelQuitInTheBubble, EndsWithStatusZeroRecordedAsAQuitAndNothingReopens)
{
    const ShowingRow &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    ASSERT_TRUE(armShortcutSnapshot());
    const double launchedAt = std::floor(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    // No simulated notch: the bubble, in its default form (the tab at the edge).
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, {}, {}});
    ASSERT_TRUE(ondrel.isStarted());
    m_ondrel = &ondrel;
    ASSERT_TRUE(waitForLaunched(ondrel.pid())) << windows().describeAll().toStdString();

    ASSERT_TRUE(row.show(*this)) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("showing"));

    if (row.fromTheMenu) {
        const auto icon = windows().waitForTrayIcon([&](const WindowInfo &w) { return w.pid == ondrel.pid(); }, deadline);
        ASSERT_TRUE(icon) << windows().describeAll().toStdString();
        const auto menu = openTrayIconMenu(*icon);
        ASSERT_TRUE(menu) << windows().describeAll().toStdString();
        // "Quit Ondrel", the menu's last item.
        input().clickAt({menu->geometry.center().x(), menu->geometry.bottom() - 10});
    } else {
        ASSERT_TRUE(ondrel.terminate());
    }
    ASSERT_TRUE(ondrel.waitForExit(deadline)) << "still running after the quit";
    ASSERT_TRUE(ondrel.exitStatus());
    EXPECT_EQ(ondrel.exitStatus(), (platform::ChildExitStatus{platform::ChildExitStatus::Kind::Exited, 0}))
        << ondrel.exitStatus()->description().toStdString() << "\n"
        << ondrel.standardError().right(3000).toStdString();

    // The watchdog records the run as a quit, and no crash.
    const core::LaunchGuardFiles files = core::LaunchGuardFiles::inDataDirectory(desktop().ondrelDataDirectory());
    const auto line = waitForLineInFile(
        files.runsPath(), [](const QString &text) { return core::LaunchRun::parse(text).has_value(); }, deadline);
    ASSERT_TRUE(line) << "no run recorded in " << files.runsPath().toStdString();
    const core::LaunchRun run = *core::LaunchRun::parse(*line);
    EXPECT_EQ(run.ending, core::LaunchRun::Ending::Quit) << line->toStdString();
    EXPECT_GE(run.start, launchedAt);
    EXPECT_FALSE(files.readLastExit().has_value());

    // Its watchdog ends, and nothing opens Ondrel again.
    std::vector<std::unique_ptr<WatchedProcess>> watchdogs;
    for (const pid_t watchdog : watchdogsOfRun(qint64(run.start)))
        watchdogs.push_back(std::make_unique<WatchedProcess>(watchdog));
    for (const auto &watchdog : watchdogs)
        EXPECT_TRUE(watchdog->waitForExit(deadline)) << "watchdog " << watchdog->pid() << " still runs";
    EXPECT_EQ(runningOndrels(), QList<pid_t>()) << "Ondrel was opened again";

    if (QString::fromLatin1(row.name).startsWith(QLatin1String("Notes")))
        EXPECT_EQ(liveNoteBodies(), QStringList{typedNote}) << "the typed note was not kept";
}

INSTANTIATE_TEST_SUITE_P(Showing, OndrelQuitInTheBubble, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<ShowingRow> &info) { return std::string(info.param.name); });

} // namespace

} // namespace ferrick::e2e
