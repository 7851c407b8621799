// The window switcher in the running Ondrel on a private desktop, driven with
// xdotool as a person holds Alt and presses Tab. Three fixture windows; the
// switcher's report channel tells what it shows; the window manager's active
// window tells what it raised. With openbox's own Alt+Tab in place, Ondrel
// says why its switcher has no keys.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "SettingsPageDriver.h"
#include "TargetPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

// The longest a wait may take; tests that expect nothing to happen use a shorter limit of their
// own.
constexpr auto deadline = 20s;

// Common ground for the switcher tests: fixture windows in a known stacking order, an Ondrel with
// its permissions answered, and the switcher's report file as the view into its state. The derived
// classes change only the desktop's options.
class OndrelSwitcher : public PrivateDesktopTest
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.trayHost = false;
        options.windowManagerFreesAltTab = true;
        return options;
    }

    bool xdotool(const QStringList &arguments) { return runOnDesktop(QStringLiteral("xdotool"), arguments); }

    // Reads the report as it stands now, without waiting. Use waitForReport for a state that a key
    // press has yet to bring about.
    QJsonObject report() { return readJsonObject(snapshotPath(QStringLiteral("switcher"))); }

    std::optional<QJsonObject> waitForReport(const std::function<bool(const QJsonObject &)> &matches)
    {
        return waitForJsonObject(snapshotPath(QStringLiteral("switcher")), matches, deadline);
    }

    /// Three fixture windows, the last one started in front.
    std::vector<WindowInfo> startFixtures()
    {
        // An empty result means that a program did not start or its window did not come in time,
        // so callers check for a size of 3 before they index.
        std::vector<WindowInfo> result;
        // Each window must be up before the next program starts. That fixes the order the tests
        // rely on: index 0 at the back, index 2 in front.
        for (int i = 0; i < 3; ++i) {
            // The log name carries the index, so fixtures[0] writes its keys to fixture0.out,
            // which the tests read back.
            auto program = desktop().startProgram(QStringLiteral(ONDREL_E2E_FIXTURE_APP), {QStringLiteral("--window")},
                                                  QStringLiteral("fixture%1").arg(i));
            if (!program)
                return {};
            // Taken before the move, after which `program` is null.
            const pid_t pid = program->pid();
            m_fixtures.push_back(std::move(program));
            const auto window = windows().waitForWindow(
                [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.isManaged; }, deadline);
            if (!window)
                return {};
            result.push_back(*window);
        }
        return result;
    }

    // Starts Ondrel with the switcher's test setting on and both permissions granted. It does not
    // wait for the key tap; callers do that through the report. The checks are EXPECT because
    // ASSERT returns without a value and cannot be used in a function that returns a reference.
    OndrelProcess &startArmed(const QMap<QString, QString> &environment = {})
    {
        EXPECT_TRUE(writeDefault(QStringLiteral("FKTestSwitcherControl"), QStringLiteral("-bool"),
                                 QStringLiteral("true")));
        EXPECT_TRUE(answerPermission(QStringLiteral("accessibility"), true));
        EXPECT_TRUE(answerPermission(QStringLiteral("screenRecording"), true));
        // Must come before the start: a report from an earlier process could already say that the
        // tap is installed.
        QFile::remove(snapshotPath(QStringLiteral("switcher")));
        return startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
    }

    /// Holds Alt, presses Tab and lets Alt go.
    bool altTabHeld()
    {
        // Alt is still down when this returns, so the caller has to send the keyup itself. If the
        // keydown fails, Tab is not sent.
        return xdotool({QStringLiteral("keydown"), QStringLiteral("alt")})
            && xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    }

    // Keeps the programs' handles alive until the test object goes.
    std::vector<std::unique_ptr<SpawnedProgram>> m_fixtures;
};

// One long session, where each stage starts from the window order the last one left: a held
// choice, a quick switch, then a cancelled one.
TEST_F(OndrelSwitcher, HoldingAltAndTabbingChoosesAWindowAndReleasingRaisesIt)
{
    const std::vector<WindowInfo> fixtures = startFixtures();
    ASSERT_EQ(fixtures.size(), 3u) << windows().describeAll().toStdString();
    OndrelProcess &ondrel = startArmed();
    ASSERT_TRUE(ondrel.isStarted());
    // Keys sent before the tap is in place would go to the focused fixture instead of the
    // switcher.
    ASSERT_TRUE(waitForReport([](const QJsonObject &r) { return r["tapInstalled"].toBool(); }))
        << ondrel.standardError().toStdString();
    const QJsonObject binding = report()["binding"].toObject();
    EXPECT_EQ(binding["keyCode"].toInt(), 48);
    EXPECT_EQ(binding["modifiers"].toInt(), 524288);

    // The front fixture has the keyboard; hold Alt, press Tab.
    input().clickAt(fixtures[2].geometry.center());
    // The item order checked below follows the stacking order, so fixture 2 has to be active
    // before Alt goes down.
    ASSERT_TRUE(windows().waitUntil([&] { return activeWindow() == fixtures[2].id; }, deadline));
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
    const auto shown = waitForReport([](const QJsonObject &r) { return r["visible"].toBool(); });
    ASSERT_TRUE(shown) << QJsonDocument(report()).toJson().toStdString();
    const QJsonArray items = (*shown)["items"].toArray();
    // ASSERT, not EXPECT, since the lines below index into the array.
    ASSERT_GE(items.size(), 3);
    // Front to back: the fixture in front first, then the one started before it.
    EXPECT_EQ(items[0].toObject()["windowID"].toInteger(), qint64(fixtures[2].id));
    EXPECT_EQ(items[1].toObject()["windowID"].toInteger(), qint64(fixtures[1].id));
    // The first Tab already steps past the front window at index 0, so a plain Alt+Tab goes to the
    // window before it.
    EXPECT_EQ((*shown)["selectedIndex"].toInt(), 1);
    // The panel is held back for at least 120 ms, which is what lets the quick Alt+Tab further
    // down finish without one.
    EXPECT_GE((*shown)["triggerToVisibleMs"].toInt(), 120);
    // The windows on screen get pictures of themselves.
    EXPECT_TRUE(waitForReport([](const QJsonObject &r) {
        const QJsonArray all = r["items"].toArray();
        // The size test guards begin() + 3; items past the first three may be in any state.
        return all.size() >= 3 && std::all_of(all.begin(), all.begin() + 3, [](const QJsonValue &item) {
                   return item.toObject()["thumbnailState"].toString() == QStringLiteral("live");
               });
    })) << QJsonDocument(report()).toJson().toStdString();

    // Keys while it is open reach the switcher, not the focused fixture.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
    EXPECT_TRUE(waitForReport([](const QJsonObject &r) { return r["selectedIndex"].toInt() == 2; }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("shift+Tab")}));
    EXPECT_TRUE(waitForReport([](const QJsonObject &r) { return r["selectedIndex"].toInt() == 1; }));
    // From index 1, Left goes to 0 and the two Rights to 1 and 2. The "a" must leave the choice
    // alone, and its absence from the fixtures' output is checked later.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Left"), QStringLiteral("Right"),
                         QStringLiteral("Right"), QStringLiteral("a")}));
    EXPECT_TRUE(waitForReport([](const QJsonObject &r) { return r["selectedIndex"].toInt() == 2; }));

    // Releasing Alt raises the chosen window.
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
    const auto committed = waitForReport([](const QJsonObject &r) { return !r["committedWindowID"].isNull(); });
    ASSERT_TRUE(committed);
    // Index 2 is the window started first, at the back of the stack: the items run fixture 2, 1,
    // 0.
    EXPECT_EQ((*committed)["committedWindowID"].toInteger(), qint64(fixtures[0].id));
    EXPECT_FALSE((*committed)["visible"].toBool());
    EXPECT_TRUE(windows().waitUntil([&] { return activeWindow() == fixtures[0].id; }, deadline));
    saveScreenshot(QStringLiteral("raised"));

    // The keyboard is back with the person: a key now reaches the raised
    // fixture, and the "a" pressed while the switcher was open never did.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("b")}));
    const QString fixtureOutput = desktop().logsPath() + QStringLiteral("/fixture0.out");
    // Waiting for "key b" first gives the check after it a meaning: "a" was pressed earlier, so by
    // now it would have been written to this fixture's output too.
    EXPECT_TRUE(waitForLineInFile(fixtureOutput, [](const QString &line) { return line == QStringLiteral("key b"); },
                                  deadline));
    // All three outputs are read, because fixture 2 had the focus while "a" was pressed and
    // fixture 0 was raised afterwards.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(readFileLines(desktop().logsPath() + QStringLiteral("/fixture%1.out").arg(i))
                         .contains(QStringLiteral("key a")));

    // A quick Alt+Tab raises the previous window without a panel.
    const int shownCount = report()["shownCount"].toInt();
    // A single chord presses and releases both keys at once, unlike the separate keydown and keyup
    // above.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("alt+Tab")}));
    const auto quick = waitForReport([&](const QJsonObject &r) {
        // The report may still hold the earlier choice, fixture 0, so the wait asks for the new id
        // and not just for a value. Fixture 2 was in front before fixture 0 was raised, so it is
        // now one step back.
        return r["committedWindowID"].toInteger() == qint64(fixtures[2].id);
    });
    ASSERT_TRUE(quick) << QJsonDocument(report()).toJson().toStdString();
    // The same count as before the chord shows that no panel opened on the way.
    EXPECT_EQ((*quick)["shownCount"].toInt(), shownCount);
    EXPECT_TRUE(windows().waitUntil([&] { return activeWindow() == fixtures[2].id; }, deadline));

    // Escape closes it and raises nothing.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
    ASSERT_TRUE(waitForReport([](const QJsonObject &r) { return r["visible"].toBool(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    // The panel has to be closed before Alt is let go, or the release could still count as a
    // choice.
    ASSERT_TRUE(waitForReport([](const QJsonObject &r) { return !r["visible"].toBool(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
    // The quick switch had left fixture 2's id here, so null also shows that the old choice was
    // cleared.
    EXPECT_TRUE(report()["committedWindowID"].isNull());
    std::this_thread::sleep_for(500ms); // a raise would have happened by now
    EXPECT_EQ(activeWindow(), fixtures[2].id);
}

// Puts one fixture in each state: 0 stays on screen, 1 goes to another desktop and 2 is minimised.
// The switcher has to list all three and bring the minimised one back.
TEST_F(OndrelSwitcher, MinimisedAndOtherDesktopWindowsComeLastAndAreBroughtBack)
{
    const std::vector<WindowInfo> fixtures = startFixtures();
    ASSERT_EQ(fixtures.size(), 3u);
    OndrelProcess &ondrel = startArmed();
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForReport([](const QJsonObject &r) { return r["tapInstalled"].toBool(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("windowminimize"), QString::number(fixtures[2].id)}));
    // Desktops count from 0, so "1" is the second one. The set_desktop below keeps the view on the
    // first.
    ASSERT_TRUE(xdotool({QStringLiteral("set_desktop_for_window"), QString::number(fixtures[1].id),
                         QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")}));
    // Fixture 0 is the one still on screen, so it becomes the front window and the expected first
    // item.
    input().clickAt(fixtures[0].geometry.center());
    ASSERT_TRUE(windows().waitUntil([&] { return activeWindow() == fixtures[0].id; }, deadline));

    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
    const auto shown = waitForReport([](const QJsonObject &r) { return r["visible"].toBool(); });
    ASSERT_TRUE(shown);
    QList<qint64> ids;
    for (const QJsonValue &item : (*shown)["items"].toArray()) {
        ids.append(item.toObject()["windowID"].toInteger());
        // This holds for each listed item, so a window that is not a fixture must be reported as
        // off screen too.
        const bool expectedOnScreen = item.toObject()["windowID"].toInteger() == qint64(fixtures[0].id);
        EXPECT_EQ(item.toObject()["onScreen"].toBool(), expectedOnScreen);
    }
    EXPECT_EQ(ids.first(), qint64(fixtures[0].id));
    EXPECT_TRUE(ids.contains(qint64(fixtures[1].id)));
    EXPECT_TRUE(ids.contains(qint64(fixtures[2].id)));
    // Move to the minimised one and release: the raiser de-iconifies it.
    const int minimisedIndex = int(ids.indexOf(qint64(fixtures[2].id)));
    // Tab moves the choice one step at a time. The pause lets the report catch up; reading an old
    // index would send one Tab too many and step past the window.
    while (report()["selectedIndex"].toInt() != minimisedIndex) {
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
    EXPECT_TRUE(windows().waitUntil([&] { return activeWindow() == fixtures[2].id; }, deadline))
        << ondrel.standardError().toStdString();
}

// Checks the panel as a real window: its place, its size, that it leaves the focus alone and that
// its background is painted. Then it counts the raises in Ondrel's log.
TEST_F(OndrelSwitcher, TheRibbonShowsInTheMiddleOfTheScreenAndOneRaiseIsLogged)
{
    const std::vector<WindowInfo> fixtures = startFixtures();
    ASSERT_EQ(fixtures.size(), 3u);
    OndrelProcess &ondrel = startArmed();
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForReport([](const QJsonObject &r) { return r["tapInstalled"].toBool(); }));
    input().clickAt(fixtures[2].geometry.center());
    ASSERT_TRUE(windows().waitUntil([&] { return activeWindow() == fixtures[2].id; }, deadline));

    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
    ASSERT_TRUE(waitForReport([](const QJsonObject &r) { return r["visible"].toBool(); }));
    // The ribbon: Ondrel's switcher window, centred on the screen, three cards wide.
    const pid_t pid = ondrel.pid();
    // Ondrel can have other windows, so the title is matched along with the pid.
    const auto ribbon = windows().waitForWindow(
        [pid](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.title.startsWith(QStringLiteral("Window Switcher"));
        },
        deadline);
    ASSERT_TRUE(ribbon) << windows().describeAll().toStdString();
    const QRect screen = windows().screenGeometry();
    // Two pixels of slack allow for the rounding of QRect::center() when the sizes are odd or
    // even.
    EXPECT_NEAR(ribbon->geometry.center().x(), screen.center().x(), 2);
    EXPECT_NEAR(ribbon->geometry.center().y(), screen.center().y(), 2);
    // 3 × 232 + 2 × 12 + 40 = 760 pixels at the least; further windows may make it wider.
    EXPECT_GE(ribbon->geometry.width(), 3 * 232 + 2 * 12 + 40);
    // The front fixture keeps the keyboard while the ribbon is up.
    EXPECT_EQ(activeWindow(), fixtures[2].id);
    // The pictures arrive while it is shown.
    EXPECT_TRUE(waitForReport([](const QJsonObject &r) {
        const QJsonArray all = r["items"].toArray();
        return all.size() >= 3 && all[0].toObject()["thumbnailState"].toString() == QStringLiteral("live");
    }));
    std::this_thread::sleep_for(300ms); // the cards repaint with their pictures
    saveScreenshot(QStringLiteral("ribbon"));
    // The cards lie on the panel's own surface: its padding left of the first
    // card is not the desktop seen just beside the panel.
    const QRect beside = ribbon->geometry.adjusted(-10, 0, 0, 0);
    EXPECT_TRUE(windows().waitUntil(
        [&] {
            const QImage shot = windows().grab(beside);
            const int middle = beside.height() / 2;
            // Compares a point 8 pixels outside the panel (x = 2) with one 10 pixels inside it (x
            // = 20), at half height. A see-through panel would give nearly the same lightness for
            // both; they must differ by more than 24 on a scale of 0 to 255.
            return std::abs(shot.pixelColor(2, middle).lightness() - shot.pixelColor(10 + 10, middle).lightness()) > 24;
        },
        deadline))
        << "the desktop shows through the panel around its cards";

    // The second Tab moves from index 1 to 2, which is fixture 0.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
    ASSERT_TRUE(waitForReport([](const QJsonObject &r) { return r["selectedIndex"].toInt() == 2; }));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
    EXPECT_TRUE(windows().waitUntil([&] { return activeWindow() == fixtures[0].id; }, deadline));
    // The panel has to go away after the choice, not just lose its place in front.
    EXPECT_TRUE(windows().waitForNoWindow(
        [pid](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.title.startsWith(QStringLiteral("Window Switcher"));
        },
        deadline));
    // One line for the raise, naming the window and its process.
    const QString line = QStringLiteral("raise window %1 of pid %2").arg(fixtures[0].id).arg(fixtures[0].pid);
    // The log line may arrive after the window is active, so it is waited for.
    ASSERT_TRUE(windows().waitUntil([&] { return ondrel.standardError().contains(line); }, deadline))
        << ondrel.standardError().toStdString();
    // Counts the bare prefix, so a second raise of this or another window would fail the test.
    EXPECT_EQ(ondrel.standardError().count(QStringLiteral("raise window ")), 1);
}

TEST_F(OndrelSwitcher, WithThePreviewsModuleOffAltTabReachesTheFocusedProgram)
{
    const std::vector<WindowInfo> fixtures = startFixtures();
    ASSERT_EQ(fixtures.size(), 3u);
    // Has to be written before startArmed, so that the module is already off when Ondrel starts.
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.modules.off"), QStringLiteral("-array"), QStringLiteral("previews")));
    OndrelProcess &ondrel = startArmed();
    ASSERT_TRUE(ondrel.isStarted());
    // Asks only that a first report exists. The tap may be in place at this point, as it is let go
    // later in the launch.
    ASSERT_TRUE(waitForReport([](const QJsonObject &r) { return r.contains("tapInstalled"); }));
    ASSERT_TRUE(waitForLaunched(ondrel.pid()));
    // The module runtime's step, after the tray icon shows, lets the tap go.
    EXPECT_TRUE(waitForReport([](const QJsonObject &r) { return !r["tapInstalled"].toBool(); }));

    input().clickAt(fixtures[2].geometry.center());
    ASSERT_TRUE(windows().waitUntil([&] { return activeWindow() == fixtures[2].id; }, deadline));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("alt+Tab")}));
    const QString fixtureOutput = desktop().logsPath() + QStringLiteral("/fixture2.out");
    // Any line that starts with "key" will do: the point is that the fixture saw the chord, not
    // how it spells it.
    EXPECT_TRUE(waitForLineInFile(fixtureOutput, [](const QString &line) { return line.startsWith(QStringLiteral("key")); },
                                  deadline))
        << readFileLines(fixtureOutput).join('\n').toStdString();
    // Checked after the fixture has its key, so the chord has been delivered by then and neither
    // opened the panel nor moved the focus.
    EXPECT_FALSE(report()["visible"].toBool());
    EXPECT_EQ(activeWindow(), fixtures[2].id);
}

TEST_F(OndrelSwitcher, AListeningShortcutRecorderKeepsTheSwitcherShut)
{
    // The bus is set up before Ondrel starts; its address is used below to find Ondrel's controls
    // by their accessible names.
    AccessibilityBus bus(desktop(), true);
    ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
    const std::vector<WindowInfo> fixtures = startFixtures();
    ASSERT_EQ(fixtures.size(), 3u);
    OndrelProcess &ondrel = startArmed({{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}});
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForReport([](const QJsonObject &r) { return r["tapInstalled"].toBool(); }))
        << ondrel.standardError().toStdString();
    // The baseline for the check that the panel did not open, whatever the count was at the start.
    const int shownBefore = report()["shownCount"].toInt();

    // Settings › Clipboard holds the clipboard shortcut's recorder; a click on its chip listens.
    const std::optional<WindowInfo> panel = openHubByKeyboard(windows(), input(), ondrel.pid(), deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    const std::optional<QRect> area = openSettingsPage(windows(), input(), *panel, deadline);
    ASSERT_TRUE(area) << "the gear did not open the settings page";
    AccessibleTree tree(bus.address(), ondrel.pid());
    std::optional<AccessibleRef> chip;
    // Goes down the settings sections one key press at a time, six at most, and stops at the first
    // that shows the recorder. Each section gets 3 seconds to appear.
    for (int section = 0; section < 6 && !chip; ++section) {
        ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
        chip = tree.waitFor(QStringLiteral("Clipboard shortcut: "), 3s);
    }
    ASSERT_TRUE(chip) << "no clipboard shortcut recorder in the settings";
    const std::optional<QRect> chipPlace = tree.extents(*chip);
    ASSERT_TRUE(chipPlace);
    ASSERT_TRUE(input().clickAt(chipPlace->center()));
    // The chord must not be sent before the recorder listens, or the switcher would rightly open.
    ASSERT_TRUE(tree.waitFor(QStringLiteral("Listening for a new clipboard shortcut"), deadline));
    saveScreenshot(QStringLiteral("recorder-listening"));

    // Alt+Tab while it listens: the switcher stays shut and raises nothing.
    ASSERT_TRUE(altTabHeld());
    // A wait that is expected to run out: 3 seconds without a visible panel is a pass, so the long
    // deadline would only slow the test.
    EXPECT_FALSE(waitForJsonObject(
        snapshotPath(QStringLiteral("switcher")), [](const QJsonObject &r) { return r["visible"].toBool(); }, 3s))
        << QJsonDocument(report()).toJson().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
    // The release of Alt must be as quiet as the press: no panel was counted and no window was
    // chosen.
    EXPECT_EQ(report()["shownCount"].toInt(), shownBefore);
    EXPECT_TRUE(report()["committedWindowID"].isNull());

    // Once the recorder stops listening, the same keys open the switcher.
    if (tree.find(QStringLiteral("Listening for a new clipboard shortcut")))
        ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
    // Escape is sent only if the recorder still listens. Either way the chord below has to wait
    // until it has stopped.
    ASSERT_TRUE(windows().waitUntil(
        [&] { return !tree.find(QStringLiteral("Listening for a new clipboard shortcut")); }, deadline));
    ASSERT_TRUE(altTabHeld());
    // The counterpart to the check above: the same keys now work, so the earlier silence came from
    // the recorder and not from keys that failed to arrive.
    EXPECT_TRUE(waitForReport([](const QJsonObject &r) { return r["visible"].toBool(); }))
        << QJsonDocument(report()).toJson().toStdString();
    // Leaves no modifier held down on the desktop.
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
}

/// Two monitors, the primary on the right of a smaller one (a laptop panel set
/// as the primary beside an external screen): the desktop's origin is the
/// left monitor's corner, not the primary's.
class OndrelSwitcherWithThePrimaryOnTheRight : public OndrelSwitcher
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        // Starts from the base class's options, so there is still no tray host and Alt+Tab stays
        // free.
        PrivateDesktop::Options options = OndrelSwitcher::desktopOptions();
        options.monitorSize = QSize(1280, 800);
        options.secondMonitor = true;
        options.primaryOnRight = true;
        options.secondMonitorSize = QSize(1024, 768);
        return options;
    }

    /// Moves `window` so that its top-left corner is `at` (root coordinates)
    /// and waits until it lies wholly on `monitor`.
    bool moveOnto(const WindowInfo &window, const QPoint &at, const QRect &monitor)
    {
        if (!xdotool({QStringLiteral("windowmove"), QString::number(window.id), QString::number(at.x()),
                      QString::number(at.y())}))
            return false;
        // `window` holds the geometry from before the move, so the current one is looked up by id
        // on each try. A window missing from the list counts as not there yet.
        return windows().waitUntil(
            [&] {
                // contains() wants the whole rectangle inside the monitor; a window that straddles
                // both would keep the wait going.
                for (const WindowInfo &w : windows().topLevelWindows())
                    if (w.id == window.id)
                        return monitor.contains(w.geometry);
                return false;
            },
            deadline);
    }

    std::optional<WindowInfo> waitForRibbon(pid_t pid)
    {
        return windows().waitForWindow(
            [pid](const WindowInfo &w) {
                return w.pid == pid && w.isViewable && w.title.startsWith(QStringLiteral("Window Switcher"));
            },
            deadline);
    }
};

// Opens the switcher twice with the front window and the pointer on different monitors, then the
// other way round. The panel has to follow the window both times, which a single round could not
// tell from a fixed monitor.
TEST_F(OndrelSwitcherWithThePrimaryOnTheRight, AltTabOpensOnTheMonitorOfTheFrontWindow)
{
    const QList<QRect> monitors = desktop().monitorGeometries();
    ASSERT_EQ(monitors.size(), 2);
    // The primary comes first in the list, the left monitor second.
    const QRect primary = monitors[0], left = monitors[1];
    // The lists are compared in order, so both sides must agree on which monitor is the primary
    // before any position is judged.
    ASSERT_EQ(windows().monitors(), monitors);
    const std::vector<WindowInfo> fixtures = startFixtures();
    ASSERT_EQ(fixtures.size(), 3u) << windows().describeAll().toStdString();
    // Two windows on the primary's right half, one on the left monitor.
    ASSERT_TRUE(moveOnto(fixtures[0], primary.topLeft() + QPoint(700, 150), primary));
    // The primary is 1280 wide, so offsets of 700 and 800 both lie past its middle at 640.
    ASSERT_TRUE(moveOnto(fixtures[1], primary.topLeft() + QPoint(800, 350), primary));
    ASSERT_TRUE(moveOnto(fixtures[2], left.topLeft() + QPoint(200, 200), left));
    OndrelProcess &ondrel = startArmed();
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForReport([](const QJsonObject &r) { return r["tapInstalled"].toBool(); }))
        << ondrel.standardError().toStdString();
    const pid_t pid = ondrel.pid();

    // The window on the left monitor in front, the pointer on the primary.
    const auto clientOf = [&](const WindowInfo &window) {
        for (const WindowInfo &w : windows().topLevelWindows())
            if (w.id == window.id)
                return w;
        return window;
    };
    input().clickAt(clientOf(fixtures[2]).geometry.center());
    ASSERT_TRUE(windows().waitUntil([&] { return activeWindow() == fixtures[2].id; }, deadline));
    // The click left the pointer on the left monitor. It has to move away after the focus is set,
    // or a panel that followed the pointer would pass as well.
    ASSERT_TRUE(input().moveTo(primary.center()));
    ASSERT_TRUE(altTabHeld());
    ASSERT_TRUE(waitForReport([](const QJsonObject &r) { return r["visible"].toBool(); }));
    std::optional<WindowInfo> ribbon = waitForRibbon(pid);
    ASSERT_TRUE(ribbon) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("ribbon-on-the-left-monitor"));
    EXPECT_NEAR(ribbon->geometry.center().x(), left.center().x(), 2) << ribbon->describe().toStdString();
    EXPECT_NEAR(ribbon->geometry.center().y(), left.center().y(), 2) << ribbon->describe().toStdString();

    // Releasing Alt raises the next window, which is on the primary.
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
    const auto committed = waitForReport([](const QJsonObject &r) { return !r["committedWindowID"].isNull(); });
    ASSERT_TRUE(committed);
    const unsigned long raised = (*committed)["committedWindowID"].toInteger();
    // Either window will do for the next round, since both are on the primary.
    ASSERT_TRUE(raised == fixtures[0].id || raised == fixtures[1].id) << raised;
    ASSERT_TRUE(windows().waitUntil([&] { return activeWindow() == raised; }, deadline));
    // The first panel must be gone, or waitForRibbon below could return it in place of the new
    // one.
    ASSERT_TRUE(windows().waitForNoWindow(
        [pid](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.title.startsWith(QStringLiteral("Window Switcher"));
        },
        deadline));

    // Now the front window is on the primary and the pointer on the left monitor.
    ASSERT_TRUE(input().moveTo(left.center()));
    // Makes the next wait depend on a report written after this point, not on one from the first
    // round.
    QFile::remove(snapshotPath(QStringLiteral("switcher")));
    ASSERT_TRUE(altTabHeld());
    ASSERT_TRUE(waitForReport([](const QJsonObject &r) { return r["visible"].toBool(); }));
    ribbon = waitForRibbon(pid);
    ASSERT_TRUE(ribbon) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("ribbon-on-the-primary"));
    // The pointer is on the left monitor now, so a centre on the primary comes from the front
    // window.
    EXPECT_NEAR(ribbon->geometry.center().x(), primary.center().x(), 2) << ribbon->describe().toStdString();
    EXPECT_NEAR(ribbon->geometry.center().y(), primary.center().y(), 2) << ribbon->describe().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
}

// Builds its options afresh and not from OndrelSwitcher's, which would free Alt+Tab. The window
// manager keeps the chord, and Ondrel has to cope without it.
class OndrelSwitcherWithManagersAltTab : public OndrelSwitcher
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.trayHost = false;
        return options;
    }
};

TEST_F(OndrelSwitcherWithManagersAltTab, SaysTheChordIsHeldElsewhere)
{
    OndrelProcess &ondrel = startArmed();
    ASSERT_TRUE(ondrel.isStarted());
    // Waits for a first report of either value; whether the tap is installed is judged after the
    // message has come.
    ASSERT_TRUE(waitForReport([](const QJsonObject &r) { return r.contains("tapInstalled"); }));
    EXPECT_TRUE(windows().waitUntil(
        [&] { return ondrel.standardError().contains(QStringLiteral("Alt+Tab is held by another program")); },
        deadline))
        << ondrel.standardError().toStdString();
    // Read after the message, when the attempt to take the chord is known to have failed.
    EXPECT_FALSE(report()["tapInstalled"].toBool());
}

TEST_F(OndrelSwitcherWithManagersAltTab, ThePreviewsTabSaysWhyTheSwitcherIsSilent)
{
    AccessibilityBus bus(desktop(), true);
    ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
    EXPECT_TRUE(answerPermission(QStringLiteral("accessibility"), true));
    // Not startArmed: this test leaves the switcher's test setting unwritten and answers only the
    // accessibility permission.
    OndrelProcess &ondrel = startOndrel(
        {{QStringLiteral("--gate-no-banner")}, {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
    ASSERT_TRUE(ondrel.isStarted());
    // The refusal has to be known before the tab is opened, since the tab is expected to show it.
    ASSERT_TRUE(windows().waitUntil(
        [&] { return ondrel.standardError().contains(QStringLiteral("Alt+Tab is held by another program")); }, deadline));
    const std::optional<WindowInfo> panel = openHubByKeyboard(windows(), input(), ondrel.pid(), deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    AccessibleTree tree(bus.address(), ondrel.pid());
    ASSERT_TRUE(showPreviewsTab(tree, input(), deadline));
    // The log line above is for the terminal; this looks for the reason in the accessible tree,
    // where the person using the settings would meet it.
    EXPECT_TRUE(tree.waitFor(QStringLiteral("Alt+Tab is held by another program, usually the window manager"), deadline));
    saveScreenshot(QStringLiteral("previews-tab"));
}

} // namespace
} // namespace ferrick::e2e
