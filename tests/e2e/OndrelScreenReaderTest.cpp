// Ondrel as a screen reader meets it: the round bubble is one button whose
// Press opens the hub; a note's row opens its note in the editor; a clipboard
// row's pin and menu buttons are buttons of their own; and every hub tab and
// settings section, each holding something (a note, a copy, a shelf item, two
// outputs), names every control a person can press, says "selected" and
// "heading" as states and roles rather than words, and leaves out what is
// only drawn for the eye; a tab whose part did not start is one element
// saying why. With the keyboard alone the open panel shows its
// settings with Ctrl+, and through Tab and Return on the gear; Tab reaches
// Permissions, a clipboard row's Pin and More actions, the shelf's item
// buttons and Clear, and Return presses each; the Overview takes the arrows
// as soon as the panel opens; and the bubble's tooltip is no window a screen
// reader meets.
#include "AccessibleCase.h"
#include "PrivateDesktopTest.h"
#include "SettingsPageDriver.h"

#include "PlayerFixtures.h"
#include "PrivatePulseServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

class OndrelScreenReader : public AccessibleCase<PrivateDesktopTest>
{
protected:
    /// Starts Ondrel with a simulated notch and waits until it has launched.
    pid_t startWithNotch(QMap<QString, QString> environment = {})
    {
        environment.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32"));
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
        EXPECT_TRUE(ondrel.isStarted());
        m_ondrel = &ondrel;
        EXPECT_TRUE(waitForLaunched(ondrel.pid()));
        return ondrel.pid();
    }

    std::optional<WindowInfo> waitForPanel(pid_t pid)
    {
        return windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    }

    /// Clicks the notch and waits for the panel, grown and still.
    std::optional<WindowInfo> openPanel(pid_t pid)
    {
        const auto notch = windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
        if (!notch)
            return std::nullopt;
        input().clickAt(notch->geometry.center());
        const auto panel = waitForPanel(pid);
        if (!panel || !waitUntilStill(panel->geometry) || !windows().waitForInputFocus(*panel, deadline))
            return std::nullopt;
        return waitForPanel(pid);
    }

    /// Shows the panel's tab `number` (Ctrl+1 … Ctrl+9) and waits until it stands still.
    void showTab(const QRect &panel, int number)
    {
        ASSERT_TRUE(input().pressChord(QStringLiteral("Control_L+%1").arg(number)));
        ASSERT_TRUE(waitUntilStill(panel));
    }

    /// Seeds notes.db with one note: a first run makes the file, then sqlite3 writes the note.
    void seedNote(const QString &body)
    {
        const pid_t first = startWithNotch();
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(m_ondrel->waitUntilCatches(SIGTERM, deadline));
        ASSERT_TRUE(m_ondrel->terminate());
        ASSERT_TRUE(m_ondrel->waitForExit(deadline));
        (void)first;
        ASSERT_TRUE(runOnNotesDatabase(
            QStringLiteral("INSERT INTO notes (uuid, body, created_at) VALUES "
                           "('A1FA0000-0000-4000-8000-000000000001', '%1', %2);")
                .arg(body)
                .arg(QDateTime::currentSecsSinceEpoch() - 100)));
    }

    /// Whether an editable object of Ondrel's shows exactly `text`.
    bool editorShows(AccessibleTree &objects, const QString &text)
    {
        return objects
            .find(QString(),
                  [&](const AccessibleRef &ref) {
                      return objects.hasState(ref, AccessibleTree::editableState) && objects.text(ref) == text;
                  })
            .has_value();
    }

    /// What breaks the spoken rules among the showing objects now: a control a
    /// person can press without a name, a push button without a name (what is
    /// only drawn is left out instead), "selected" or "heading" said as a word,
    /// or the arrow drawn between two fields.
    QStringList brokenRules(AccessibleTree &objects, const QString &where)
    {
        QStringList broken;
        const QList<AccessibleRef> windows = objects.windows();
        objects.findAll(QString(), [&](const AccessibleRef &ref) {
            if (windows.contains(ref) || !objects.hasState(ref, AccessibleTree::showingState))
                return false;
            const QString name = objects.name(ref);
            const QString role = objects.roleName(ref);
            const QString description = objects.property(ref, QStringLiteral("Description"));
            const auto note = [&](const QString &what) {
                broken.append(QStringLiteral("%1: %2 \"%3\" %4").arg(where, role, name, what));
            };
            if (name.isEmpty() && (objects.isPressable(ref) || role == QStringLiteral("push button")))
                note(QStringLiteral("has no name"));
            if (description == QStringLiteral("selected") || description == QStringLiteral("heading"))
                note(QStringLiteral("says \"") + description + QStringLiteral("\" as a word"));
            if (name == QStringLiteral("\u2192"))
                note(QStringLiteral("is only drawn"));
            return false;
        });
        return broken;
    }

    /// The showing objects named exactly `name`.
    QList<AccessibleRef> showingNamed(AccessibleTree &objects, const QString &name)
    {
        return objects.findAll(name, [&](const AccessibleRef &ref) {
            return objects.name(ref) == name && objects.hasState(ref, AccessibleTree::showingState);
        });
    }

    OndrelProcess *m_ondrel = nullptr;
};

TEST_F(OndrelScreenReader, TheRoundButtonIsOneButtonWhosePressOpensTheHub)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.bubble.form"), QStringLiteral("-string"), QStringLiteral("button")));
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, {}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid));
    const QRect screen = desktop().monitorGeometries().first();
    AccessibleTree &objects = tree(pid);

    // One push button named "Ondrel", with the hint, at the screen's right edge.
    std::optional<AccessibleRef> orb;
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            orb = objects.find(QStringLiteral("Ondrel"), [&](const AccessibleRef &ref) {
                const std::optional<QRect> box = objects.extents(ref);
                return objects.name(ref) == QStringLiteral("Ondrel") && !objects.windows().contains(ref)
                    && objects.roleName(ref) == QStringLiteral("push button") && box && box->right() > screen.right() - 80
                    && objects.hasState(ref, AccessibleTree::showingState);
            });
            return orb.has_value();
        },
        deadline))
        << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("orb"));
    EXPECT_EQ(objects.property(*orb, QStringLiteral("Description")),
              QStringLiteral("Opens the Ondrel panel. Drag to move it to the other edge."));
    EXPECT_TRUE(objects.children(*orb).isEmpty());

    // Its Press, as a screen reader runs it, opens the hub beside the edge.
    ASSERT_TRUE(objects.doAction(*orb, QStringLiteral("Press")));
    const auto panel = windows().waitForWindow(
        [&](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.geometry.width() == 680 && w.geometry.right() > screen.right() - 80;
        },
        deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    EXPECT_TRUE(waitUntilStill(panel->geometry));
    saveScreenshot(QStringLiteral("hub"));
}

// An explanation before a grant, as a screen reader meets it: a window whose
// heading is a heading (and has the focus, so it is read first), its symbol
// only drawn, every button named.
TEST_F(OndrelScreenReader, AnExplanationsHeadingIsAHeadingAndTakesTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestPermissionsUi"), QStringLiteral("-bool"), QStringLiteral("true")));
    const pid_t pid = startWithNotch();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(runOnDesktop(QStringLiteral("dbus-send"),
                             {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                              QStringLiteral("/app/ferrick/DistributedNotifications"),
                              QStringLiteral("app.ferrick.DistributedNotifications.Notification"),
                              QStringLiteral("string:app.ferrick.test.permissions-ui.command"),
                              QStringLiteral("dict:string:string:command,request,kind,microphone")}));
    ASSERT_TRUE(windows().waitForWindow(
        [pid](const WindowInfo &w) {
            // The explanation before asking, or the guidance where the sound server refuses.
            return w.pid == pid && w.isViewable && w.title.startsWith(QStringLiteral("Ondrel \u2014 "))
                && w.title.contains(QStringLiteral("Microphone"));
        },
        deadline))
        << windows().describeAll().toStdString();
    AccessibleTree &objects = tree(pid);
    std::optional<AccessibleRef> heading;
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            heading = objects.find(QString(), [&](const AccessibleRef &ref) {
                return objects.roleName(ref) == QStringLiteral("heading")
                    && objects.hasState(ref, AccessibleTree::showingState);
            });
            return heading && objects.hasState(*heading, AccessibleTree::focusedState);
        },
        deadline))
        << (heading ? "the heading never took the focus" : "no heading");
    EXPECT_FALSE(objects.name(*heading).isEmpty());
    saveScreenshot(QStringLiteral("explanation"));
    const QStringList broken = brokenRules(objects, QStringLiteral("explanation"));
    EXPECT_TRUE(broken.isEmpty()) << broken.join(QLatin1Char('\n')).toStdString();
}

// A tab whose part did not start (a folder where the clipboard's database
// belongs) shows why, as one element a screen reader hears whole.
TEST_F(OndrelScreenReader, ATabWhosePartDidNotStartIsOneElementSayingWhy)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    ASSERT_TRUE(QDir().mkpath(desktop().ondrelDataDirectory() + QStringLiteral("/clipboard.db")));
    const pid_t pid = startWithNotch();
    ASSERT_FALSE(HasFailure());
    const auto panel = openPanel(pid);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    ASSERT_NO_FATAL_FAILURE(showTab(panel->geometry, 5));
    AccessibleTree &objects = tree(pid);
    const QString said = QStringLiteral("The panel could not be opened. Clipboard did not start.");
    const auto view = objects.waitForNamed(said, deadline);
    saveScreenshot(QStringLiteral("tab-clipboard-unavailable"));
    ASSERT_TRUE(view) << "no element says why the clipboard tab is empty";
    EXPECT_TRUE(objects.children(*view).isEmpty());
    EXPECT_TRUE(showingNamed(objects, QStringLiteral("The panel could not be opened")).isEmpty())
        << "the title is heard again beside the element";
    const QStringList broken = brokenRules(objects, QStringLiteral("unavailable clipboard"));
    EXPECT_TRUE(broken.isEmpty()) << broken.join(QLatin1Char('\n')).toStdString();
}

/// Ondrel with a note in notes.db, a copy on the clipboard, a file on the
/// shelf and two outputs on its sound server, read over the accessibility bus.
class OndrelScreenReaderWithItems : public OndrelScreenReader
{
protected:
    void SetUp() override
    {
        OndrelScreenReader::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ONDREL_REQUIRE_PULSE(m_pulse);
        // Only the case's two outputs, the first the default.
        const int own = m_pulse.moduleIndex(QStringLiteral("sink_name=spk"));
        ASSERT_GE(own, 0);
        bool ok = false;
        m_pulse.pactl({QStringLiteral("unload-module"), QString::number(own)}, &ok);
        ASSERT_TRUE(ok);
        m_pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}, &ok);
        ASSERT_TRUE(ok);
        ASSERT_NO_FATAL_FAILURE(seedNote(QStringLiteral("alpha")));
        ASSERT_TRUE(writeDefault(QStringLiteral("FKTestShelfControl"), QStringLiteral("-bool"), QStringLiteral("true")));
        m_player = startMediaPlayer(desktop(), QStringLiteral("walkplayer"),
                                    {QStringLiteral("--title"), QStringLiteral("Song"), QStringLiteral("--length"),
                                     QStringLiteral("600")},
                                    deadline);
        ASSERT_TRUE(m_player);
        ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
        m_pid = startWithNotch({{QStringLiteral("PULSE_SERVER"), m_pulse.server()}});
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(copyToClipboard(QStringLiteral("a copy to keep")));
        const QString file = desktop().rootPath() + QStringLiteral("/report.txt");
        QFile report(file);
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write("quarterly figures\n");
        report.close();
        ASSERT_TRUE(sendTestCommand(QStringLiteral("shelf"), {{QStringLiteral("cmd"), QStringLiteral("drop")},
                                                              {QStringLiteral("path"), file}}));
        ASSERT_TRUE(waitForJsonObject(
            snapshotPath(QStringLiteral("shelf")),
            [](const QJsonObject &s) { return s.value(QStringLiteral("itemCount")).toInt() == 1; }, deadline));
    }

    pid_t m_pid = 0;
    std::unique_ptr<SpawnedProgram> m_player;
    testsupport::PrivatePulseServer m_pulse{
        {QStringLiteral("module-null-sink sink_name=speakers sink_properties='device.description=\"Speakers A\"'"),
         QStringLiteral("module-null-sink sink_name=hp sink_properties='device.description=\"Headphones B\"'")}};
};

TEST_F(OndrelScreenReaderWithItems, ANoteRowOpensItsNoteAndAClipboardRowPinsAndOpensItsMenu)
{
    const auto panel = openPanel(m_pid);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    AccessibleTree &objects = tree(m_pid);

    // Notes: the row is a push button whose Press opens its note in the editor.
    ASSERT_NO_FATAL_FAILURE(showTab(panel->geometry, 3));
    const auto row = objects.waitFor(QStringLiteral("Edit note: alpha"), deadline);
    ASSERT_TRUE(row) << "no row for the note";
    EXPECT_EQ(objects.roleName(*row), QStringLiteral("push button"));
    EXPECT_FALSE(editorShows(objects, QStringLiteral("alpha")));
    ASSERT_TRUE(objects.doAction(*row, QStringLiteral("Press")));
    EXPECT_TRUE(windows().waitUntil([&] { return editorShows(objects, QStringLiteral("alpha")); }, deadline))
        << "the editor did not take the note";
    saveScreenshot(QStringLiteral("note-opened"));

    // Clipboard: the row's pin button pins it and turns into "Unpin" ...
    ASSERT_NO_FATAL_FAILURE(showTab(panel->geometry, 5));
    ASSERT_TRUE(objects.waitFor(QStringLiteral("a copy to keep"), deadline)) << "no row for the copy";
    std::optional<AccessibleRef> pin;
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            const QList<AccessibleRef> pins = showingNamed(objects, QStringLiteral("Pin"));
            pin = pins.isEmpty() ? std::nullopt : std::optional<AccessibleRef>(pins.first());
            return pin.has_value();
        },
        deadline));
    EXPECT_EQ(objects.roleName(*pin), QStringLiteral("push button"));
    EXPECT_EQ(objects.property(*pin, QStringLiteral("Description")), QStringLiteral("Keep this at the top"));
    ASSERT_TRUE(objects.doAction(*pin, QStringLiteral("Press")));
    std::optional<AccessibleRef> unpin;
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            const QList<AccessibleRef> unpins = showingNamed(objects, QStringLiteral("Unpin"));
            unpin = unpins.isEmpty() ? std::nullopt : std::optional<AccessibleRef>(unpins.first());
            return unpin.has_value();
        },
        deadline))
        << "the row was not pinned";
    EXPECT_EQ(objects.property(*unpin, QStringLiteral("Description")), QStringLiteral("Stop keeping this at the top"));
    saveScreenshot(QStringLiteral("pinned"));

    // ... and its "More actions" button opens the row's menu.
    const QList<AccessibleRef> more = showingNamed(objects, QStringLiteral("More actions"));
    ASSERT_FALSE(more.isEmpty());
    EXPECT_EQ(objects.property(more.first(), QStringLiteral("Description")),
              QStringLiteral("Copy again, copy as plain text, pin, delete"));
    ASSERT_TRUE(objects.doAction(more.first(), QStringLiteral("Press")));
    const auto menu = windows().waitForPopupMenu(m_pid, deadline);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("row-menu"));
    input().pressChord(QStringLiteral("Escape"));
}

TEST_F(OndrelScreenReaderWithItems, EveryTabAndSettingsSectionSpeaksByTheRules)
{
    const auto panel = openPanel(m_pid);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    AccessibleTree &objects = tree(m_pid);
    QStringList broken;

    // The open hub is a window as a screen reader knows them: one frame holding the panel.
    QStringList frames;
    for (const AccessibleRef &window : objects.windows())
        if (objects.hasState(window, AccessibleTree::showingState))
            frames << objects.roleName(window) + QStringLiteral(" \"") + objects.name(window) + u'"';
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                            [](const QString &f) { return f.startsWith(QStringLiteral("frame \"")); }))
        << frames.join(QStringLiteral(", ")).toStdString();

    const QStringList tabs{QStringLiteral("overview"), QStringLiteral("focus"),    QStringLiteral("notes"),
                           QStringLiteral("dictation"), QStringLiteral("clipboard"), QStringLiteral("media"),
                           QStringLiteral("audio"),    QStringLiteral("shelf"),    QStringLiteral("keyboard")};
    for (int i = 0; i < tabs.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(showTab(panel->geometry, i + 1));
        saveScreenshot(QStringLiteral("tab-") + tabs[i]);
        if (tabs[i] == QStringLiteral("focus")) {
            // The chosen session length is the one selected.
            ASSERT_TRUE(objects.waitFor(QStringLiteral("25 minute session"), deadline));
            int selected = 0;
            for (const AccessibleRef &choice : objects.findAll(QString(), [&](const AccessibleRef &ref) {
                     return objects.name(ref).endsWith(QStringLiteral(" minute session"));
                 }))
                selected += objects.hasState(choice, AccessibleTree::selectedState) ? 1 : 0;
            EXPECT_EQ(selected, 1) << "session lengths selected";
        } else if (tabs[i] == QStringLiteral("audio")) {
            // The current output is selected, the other not.
            ASSERT_TRUE(objects.waitFor(QStringLiteral("Headphones B"), deadline));
            const auto current = objects.find(QStringLiteral("Speakers A"));
            const auto other = objects.find(QStringLiteral("Headphones B"));
            ASSERT_TRUE(current && other);
            EXPECT_TRUE(objects.hasState(*current, AccessibleTree::selectedState));
            EXPECT_FALSE(objects.hasState(*other, AccessibleTree::selectedState));
        } else if (tabs[i] == QStringLiteral("shelf")) {
            EXPECT_FALSE(showingNamed(objects, QStringLiteral("The shelf empties when Ondrel quits.")).isEmpty());
        } else if (tabs[i] == QStringLiteral("media")) {
            // The progress is one element; its two time labels are not heard again beside it.
            const auto progress = objects.waitFor(QStringLiteral("Progress: "), deadline);
            ASSERT_TRUE(progress) << "no progress element for the playing track";
            EXPECT_TRUE(objects.children(*progress).isEmpty());
            EXPECT_TRUE(showingNamed(objects, QStringLiteral("10:00")).isEmpty()) << "the length is heard on its own";
        } else if (tabs[i] == QStringLiteral("notes")) {
            // The empty trash: its symbol is drawn for the eye only, its sentence is heard.
            const auto trash = objects.waitForNamed(QStringLiteral("Show trash"), deadline);
            ASSERT_TRUE(trash);
            ASSERT_TRUE(objects.doAction(*trash, QStringLiteral("Press")));
            ASSERT_TRUE(objects.waitFor(QStringLiteral("Trash is empty"), deadline)) << "the trash did not show";
            broken << brokenRules(objects, QStringLiteral("notes trash"));
            const auto back = objects.waitForNamed(QStringLiteral("Show notes"), deadline);
            ASSERT_TRUE(back);
            ASSERT_TRUE(objects.doAction(*back, QStringLiteral("Press")));
            // The note made a list: its "Add a line" field is heard, its plus only seen.
            const auto row = objects.waitFor(QStringLiteral("Edit note: alpha"), deadline);
            ASSERT_TRUE(row);
            ASSERT_TRUE(objects.doAction(*row, QStringLiteral("Press")));
            const auto toList = objects.waitForNamed(QStringLiteral("Turn this note into a list"), deadline);
            ASSERT_TRUE(toList);
            ASSERT_TRUE(objects.doAction(*toList, QStringLiteral("Press")));
            ASSERT_TRUE(objects.waitForNamed(QStringLiteral("Add a line to the list"), deadline)) << "no list";
            broken << brokenRules(objects, QStringLiteral("notes list"));
        }
        broken << brokenRules(objects, tabs[i]);
    }

    // The two tabs without a number key, through their buttons as a screen reader presses them.
    for (const QString &tab : {QStringLiteral("Previews"), QStringLiteral("Permissions")}) {
        std::optional<AccessibleRef> button;
        ASSERT_TRUE(windows().waitUntil(
            [&] {
                const QList<AccessibleRef> named = showingNamed(objects, tab);
                button = named.isEmpty() ? std::nullopt : std::optional<AccessibleRef>(named.first());
                return button.has_value();
            },
            deadline))
            << "no tab button " << tab.toStdString();
        ASSERT_TRUE(objects.doAction(*button, QStringLiteral("Press")));
        ASSERT_TRUE(waitUntilStill(panel->geometry));
        saveScreenshot(QStringLiteral("tab-") + tab.toLower());
        if (tab == QStringLiteral("Previews")) {
            // Each switch is heard with its hint.
            for (const auto &[name, hint] :
                 {std::pair{QStringLiteral("Enable Dock Previews"), QStringLiteral("Show window thumbnails when hovering a Dock icon")},
                  std::pair{QStringLiteral("Window switcher"), QStringLiteral("Hold Alt and press Tab to see every open window")}}) {
                const auto toggle = objects.waitFor(name, deadline, [&](const AccessibleRef &ref) {
                    return objects.name(ref) == name && objects.isPressable(ref);
                });
                ASSERT_TRUE(toggle) << "no switch " << name.toStdString();
                EXPECT_EQ(objects.property(*toggle, QStringLiteral("Description")), hint);
            }
        } else {
            // A grant's row is one element: its name, what it is for and its state, combined.
            const auto row = objects.waitFor(QStringLiteral("Microphone, "), deadline);
            ASSERT_TRUE(row) << "no combined Microphone row";
            EXPECT_TRUE(objects.children(*row).isEmpty());
        }
        broken << brokenRules(objects, tab.toLower());
    }

    const std::optional<QRect> area = openSettingsPage(windows(), input(), *panel, deadline);
    ASSERT_TRUE(area) << "the gear did not open the settings page";
    const QStringList sections{QStringLiteral("general"),   QStringLiteral("modules"),
                               QStringLiteral("shortcuts"), QStringLiteral("clipboard"),
                               QStringLiteral("dictation"), QStringLiteral("ai-limits"),
                               QStringLiteral("appearance"), QStringLiteral("experimental")};
    for (const QString &section : sections) {
        if (section != sections.first()) {
            const QImage before = windows().grab(*area);
            ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
            ASSERT_TRUE(windows().waitUntil([&] { return differingPixels(windows().grab(*area), before) > 500; },
                                            deadline));
        }
        ASSERT_TRUE(waitUntilStill(*area));
        saveScreenshot(QStringLiteral("section-") + section);
        if (section == QStringLiteral("shortcuts")) {
            // A fixed shortcut row is one element: its keys are not heard apart.
            const auto fixed = objects.waitFor(QStringLiteral("Save the note you are writing. Press "), deadline);
            ASSERT_TRUE(fixed);
            EXPECT_TRUE(objects.children(*fixed).isEmpty());
        } else if (section == QStringLiteral("appearance")) {
            // The custom accent: its swatch chosen, the hex field is heard by its name.
            const auto swatch = objects.waitFor(QStringLiteral("Custom color"), deadline);
            ASSERT_TRUE(swatch);
            ASSERT_TRUE(objects.doAction(*swatch, objects.actionNames(*swatch).value(0)));
            const auto field = objects.waitFor(QStringLiteral("Custom accent hex"), deadline, [&](const AccessibleRef &ref) {
                return objects.name(ref) == QStringLiteral("Custom accent hex")
                    && objects.hasState(ref, AccessibleTree::editableState);
            });
            EXPECT_TRUE(field) << "no editable field named \"Custom accent hex\"";
            broken << brokenRules(objects, QStringLiteral("appearance custom"));
        }
        broken << brokenRules(objects, section);
    }
    EXPECT_TRUE(broken.isEmpty()) << broken.join(QLatin1Char('\n')).toStdString();
}

/// The hub with the keyboard alone: Tab and Return, Ctrl+, and the arrows,
/// with the focus and selection read over the accessibility bus.
class OndrelKeyboardReach : public OndrelScreenReader
{
protected:
    void SetUp() override
    {
        OndrelScreenReader::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    }

    std::optional<WindowInfo> panelOf(pid_t pid, std::chrono::milliseconds timeout)
    {
        return windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, timeout);
    }

    /// The showing object of Ondrel named exactly `name`, once there is one.
    std::optional<AccessibleRef> showing(pid_t pid, const QString &name)
    {
        AccessibleTree &objects = tree(pid);
        return objects.waitForNamed(name, deadline, [&](const AccessibleRef &ref) {
            return objects.hasState(ref, AccessibleTree::showingState);
        });
    }

    /// Presses Tab (or Shift+Tab) until the object named `name` has the
    /// keyboard focus; the walk goes round the panel at most twice.
    bool tabTo(pid_t pid, const QString &name, bool backwards = false)
    {
        AccessibleTree &objects = tree(pid);
        const std::optional<AccessibleRef> target = showing(pid, name);
        if (!target)
            return false;
        for (int press = 0; press < 80; ++press) {
            if (objects.hasState(*target, AccessibleTree::focusedState))
                return true;
            if (!input().pressChord(backwards ? QStringLiteral("shift+Tab") : QStringLiteral("Tab")))
                return false;
            // The focus moves a moment after the key; a miss only walks on.
            if (windows().waitUntil([&] { return objects.hasState(*target, AccessibleTree::focusedState); }, 700ms))
                return true;
        }
        return false;
    }

    /// Whether a showing object named exactly `name` (a tab, not the page's heading of that name) is selected.
    bool isSelected(pid_t pid, const QString &name)
    {
        AccessibleTree &objects = tree(pid);
        return !objects
                    .findAll(name,
                             [&](const AccessibleRef &ref) {
                                 return objects.name(ref) == name
                                     && objects.hasState(ref, AccessibleTree::showingState)
                                     && objects.hasState(ref, AccessibleTree::selectedState);
                             })
                    .isEmpty();
    }

    bool waitUntilSelected(pid_t pid, const QString &name)
    {
        return windows().waitUntil([&] { return isSelected(pid, name); }, deadline);
    }

    /// Waits for Ondrel's popup menu, then closes it with Escape.
    bool menuOpensAndCloses(pid_t pid)
    {
        const auto menu = windows().waitForPopupMenu(pid, deadline);
        if (!menu)
            return false;
        saveScreenshot(QStringLiteral("menu"));
        // The menu takes the keys once it holds the keyboard; an Escape before that would close the panel.
        if (!windows().waitUntil([&] { return input().isKeyboardGrabbed(); }, deadline))
            return false;
        input().pressChord(QStringLiteral("Escape"));
        return windows().waitUntil([&] { return !windows().waitForPopupMenu(pid, 0ms); }, deadline);
    }

    int shelfItems() { return readSnapshot(QStringLiteral("shelf")).value(QStringLiteral("itemCount")).toInt(-1); }
};

TEST_F(OndrelKeyboardReach, TheOpenHubShowsItsSettingsWithCtrlCommaAndWithTabAndReturnOnTheGear)
{
    const pid_t pid = startWithNotch();
    ASSERT_FALSE(HasFailure());
    const auto panel = openPanel(pid);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();

    // Ctrl+, as the menus' "Settings…" says: the settings page, on General.
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+comma")));
    EXPECT_TRUE(waitUntilSelected(pid, QStringLiteral("Shortcuts and settings"))) << "Ctrl+, did not show the settings";
    EXPECT_TRUE(waitUntilSelected(pid, QStringLiteral("General settings")));
    saveScreenshot(QStringLiteral("settings-by-ctrl-comma"));

    // Back on a tab, Tab walks to the gear, which Return presses.
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+2")));
    ASSERT_TRUE(waitUntilSelected(pid, QStringLiteral("Focus")));
    ASSERT_TRUE(tabTo(pid, QStringLiteral("Shortcuts and settings"))) << "Tab never reached the gear";
    saveScreenshot(QStringLiteral("gear-focused"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    EXPECT_TRUE(waitUntilSelected(pid, QStringLiteral("Shortcuts and settings"))) << "Return did not press the gear";
    saveScreenshot(QStringLiteral("settings-by-gear"));

    // Permissions, which has no shortcut, and Close panel are reached the same way.
    ASSERT_TRUE(tabTo(pid, QStringLiteral("Permissions"), true)) << "Tab never reached Permissions";
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    EXPECT_TRUE(waitUntilSelected(pid, QStringLiteral("Permissions"))) << "Space did not press Permissions";
    ASSERT_TRUE(tabTo(pid, QStringLiteral("Close panel"))) << "Tab never reached Close panel";
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    EXPECT_TRUE(windows().waitUntil([&] { return !panelOf(pid, 0ms); }, deadline)) << "the panel stayed open";
}

TEST_F(OndrelKeyboardReach, TheOverviewTakesTheArrowsAsTheHubOpens)
{
    const pid_t pid = startWithNotch();
    ASSERT_FALSE(HasFailure());
    const auto panel = openPanel(pid);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    ASSERT_TRUE(isSelected(pid, QStringLiteral("Overview")));

    // Down highlights the first row at once (no Tab first), Return opens its tab.
    ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
    AccessibleTree &objects = tree(pid);
    EXPECT_TRUE(objects.waitFor(QStringLiteral("Focus: "), deadline, [&](const AccessibleRef &ref) {
        return objects.hasState(ref, AccessibleTree::selectedState);
    })) << "Down did not reach the list";
    saveScreenshot(QStringLiteral("first-row"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    EXPECT_TRUE(waitUntilSelected(pid, QStringLiteral("Focus"))) << "Return did not open the row's tab";
}

// The Overview's list, the Notes editor and the clipboard's search take the
// keyboard as their tab comes on screen: chosen on the strip with Space (the
// person then presses the arrows or types at once, without a walk into the
// page) and when the hub opens again on it.
TEST_F(OndrelKeyboardReach, OverviewNotesAndClipboardTakeTheKeyboardAsTheyComeOnScreen)
{
    const pid_t pid = startWithNotch();
    ASSERT_FALSE(HasFailure());
    std::optional<WindowInfo> panel = openPanel(pid);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    AccessibleTree &objects = tree(pid);
    // The focused object a screen reader lands on: the deepest one (a page
    // that hands its focus to a control may read as focused too).
    const auto focused = [&] {
        const QList<AccessibleRef> refs = objects.findAll(QString(), [&](const AccessibleRef &r) {
            return objects.hasState(r, AccessibleTree::focusedState);
        });
        return refs.isEmpty() ? QStringLiteral("nothing")
                              : objects.roleName(refs.last()) + QStringLiteral(" \"") + objects.name(refs.last())
                + QStringLiteral("\"");
    };
    const auto focusReaches = [&](const QString &expected) {
        return windows().waitUntil([&] { return focused() == expected; }, deadline);
    };
    struct Tab {
        const char *strip;
        const char *takesTheFocus; // as a screen reader hears it
        bool reopened;             // the hub opened again by a click takes the keyboard on this tab
    };
    // (On the clipboard the hub leaves the keyboard with the program the
    // person works in, so that a paste reaches it.)
    const Tab tabs[] = {
        {"Notes", "text \"Note\"", true},
        {"Clipboard", "text \"Search clipboard\u2026\"", false},
        {"Overview", "list \"Overview\"", true},
    };
    ASSERT_TRUE(focusReaches(QString::fromUtf8(tabs[2].takesTheFocus))) << focused().toStdString();
    for (const Tab &tab : tabs) {
        SCOPED_TRACE(tab.strip);
        const QString strip = QString::fromLatin1(tab.strip);
        // The strip's button reached with the keyboard, then Space.
        ASSERT_TRUE(tabTo(pid, strip, true)) << "Shift+Tab never reached " << tab.strip;
        ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
        ASSERT_TRUE(waitUntilSelected(pid, strip));
        EXPECT_TRUE(focusReaches(QString::fromUtf8(tab.takesTheFocus))) << "the focus is on " << focused().toStdString();
        saveScreenshot(QStringLiteral("chosen-with-space-") + strip);

        // The hub closed with Escape and opened again shows the same tab, which takes the keyboard again.
        if (!tab.reopened)
            continue;
        ASSERT_TRUE(tabTo(pid, strip, true));
        ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
        // Closed all the way back to the notch: a click on a panel still
        // shrinking would land on its strip and choose another tab.
        ASSERT_TRUE(windows().waitUntil(
            [&] {
                return !windows().waitForWindow(
                    [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 40; },
                    0ms);
            },
            deadline))
            << "the panel stayed open";
        panel = openPanel(pid);
        ASSERT_TRUE(panel) << windows().describeAll().toStdString();
        ASSERT_TRUE(waitUntilSelected(pid, strip));
        EXPECT_TRUE(focusReaches(QString::fromUtf8(tab.takesTheFocus)))
            << "opened again, the focus is on " << focused().toStdString();
    }
}

TEST_F(OndrelKeyboardReach, TabAndReturnReachAClipboardRowsButtonsAndTheShelfsItemButtonsAndClear)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestShelfControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    const pid_t pid = startWithNotch();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(copyToClipboard(QStringLiteral("a copy to keep")));
    for (const char *name : {"report.txt", "notes.txt"}) {
        const QString file = desktop().rootPath() + QLatin1Char('/') + QString::fromLatin1(name);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("quarterly figures\n");
        out.close();
        ASSERT_TRUE(sendTestCommand(QStringLiteral("shelf"), {{QStringLiteral("cmd"), QStringLiteral("drop")},
                                                              {QStringLiteral("path"), file}}));
    }
    ASSERT_TRUE(windows().waitUntil([&] { return shelfItems() == 2; }, deadline));
    const auto panel = openPanel(pid);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();

    // Clipboard: Pin pins the row; More actions opens its menu.
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+5")));
    ASSERT_TRUE(waitUntilSelected(pid, QStringLiteral("Clipboard")));
    ASSERT_TRUE(tabTo(pid, QStringLiteral("Pin"))) << "Tab never reached the row's Pin";
    saveScreenshot(QStringLiteral("pin-focused"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    EXPECT_TRUE(showing(pid, QStringLiteral("Unpin"))) << "Return did not pin the row";
    ASSERT_TRUE(tabTo(pid, QStringLiteral("More actions"))) << "Tab never reached the row's More actions";
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    EXPECT_TRUE(menuOpensAndCloses(pid)) << "Return did not open the row's menu";

    // Shelf: an item's More actions and Remove, then Clear.
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+8")));
    ASSERT_TRUE(waitUntilSelected(pid, QStringLiteral("Shelf")));
    ASSERT_TRUE(tabTo(pid, QStringLiteral("More actions for report.txt"))) << "Tab never reached the item's menu";
    saveScreenshot(QStringLiteral("shelf-more-focused"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    EXPECT_TRUE(menuOpensAndCloses(pid)) << "Return did not open the item's menu";
    ASSERT_TRUE(tabTo(pid, QStringLiteral("Remove report.txt from shelf"))) << "Tab never reached Remove";
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    EXPECT_TRUE(windows().waitUntil([&] { return shelfItems() == 1; }, deadline)) << "Return did not remove the item";
    ASSERT_TRUE(tabTo(pid, QStringLiteral("Clear all shelf items"))) << "Tab never reached Clear";
    saveScreenshot(QStringLiteral("clear-focused"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    EXPECT_TRUE(windows().waitUntil([&] { return shelfItems() == 0; }, deadline)) << "Return did not clear the shelf";
}

TEST_F(OndrelKeyboardReach, TheBubblesTooltipIsNoWindowAScreenReaderMeets)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.bubble.form"), QStringLiteral("-string"), QStringLiteral("button")));
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, {}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid));
    const auto orb = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.size() == QSize(40, 40); },
        deadline);
    ASSERT_TRUE(orb) << windows().describeAll().toStdString();
    AccessibleTree &objects = tree(pid);
    ASSERT_TRUE(objects.waitForNamed(QStringLiteral("Ondrel"), deadline)) << "the orb is not on the bus";

    input().moveTo(orb->geometry.center());
    const auto tooltip = windows().waitForWindow(
        [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == QStringLiteral("Tooltip — Ondrel"); },
        deadline);
    ASSERT_TRUE(tooltip) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("tooltip"));
    QStringList names;
    for (const AccessibleRef &window : objects.windows())
        names << objects.name(window);
    EXPECT_FALSE(names.contains(QStringLiteral("Tooltip — Ondrel"))) << names.join(u", ").toStdString();
    EXPECT_FALSE(objects.find(QStringLiteral("Tooltip"))) << "the tooltip is an element of the tree";
}

} // namespace

} // namespace ferrick::e2e
