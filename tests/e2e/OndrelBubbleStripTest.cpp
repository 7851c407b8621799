// The bubble's strip as a person and a screen reader meet it, on two displays
// without a notch with the hub on both: the strip pinned to all five modules
// shows each cell's caption and speaks each cell's reading; a recording puts
// "REC" on the dictation cell and, with "Active now", the dictation cell is the
// one the strip shows. The second display's bubble is the one read: the first
// shows the recording's glance as its pill meanwhile. And on one display, the
// tab at rest is a single button whose action opens the hub, while the strip's
// cells lie in one container that is there only while the strip shows.
#include "AccessibleCase.h"
#include "ScreenText.h"
#include "SpeechCase.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 60s;

/// A cell as the strip shows it: its spoken text and the caption drawn under its ring.
struct ShownCell {
    QString spoken;
    QString caption;
};

class OndrelBubbleStrip : public AccessibleCase<SpeechCase<PrivateDesktopTest>>
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.secondMonitor = true;
        return options;
    }

    void SetUp() override
    {
        setUpSpokenCase(true);
        if (HasFatalFailure() || IsSkipped())
            return;
        if (ScreenText::tesseractPath().isEmpty()) {
            if (PrivateDesktop::isRequired())
                FAIL() << "tesseract is not installed";
            GTEST_SKIP() << "tesseract is not installed";
        }
        startAccessibilityBus();
        if (HasFatalFailure())
            return;
        // The hub on every display; the strip pinned to every module.
        ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.hub.allScreens"), QStringLiteral("-bool"),
                                 QStringLiteral("true")));
        ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.bubble.strip.mode"), QStringLiteral("-string"),
                                 QStringLiteral("pinned")));
        ASSERT_TRUE(runOnDesktop(macosDir() + QStringLiteral("/ondrel-defaults"),
                                 {QStringLiteral("write"), QStringLiteral("ferrick.bubble.strip.pinned"),
                                  QStringLiteral("-array"), QStringLiteral("dictation"), QStringLiteral("focus"),
                                  QStringLiteral("media"), QStringLiteral("clipboard"), QStringLiteral("system")}));
    }

    /// The second display, where the bubble that is read sits.
    QRect second() { return desktop().monitorGeometries().value(1); }
    bool atSecondsEdge(const QRect &g) { return g.x() + g.width() == second().right() + 1; }

    std::optional<WindowInfo> waitFor(pid_t pid, const std::function<bool(const QRect &)> &matches)
    {
        return windows().waitForWindow(
            [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && matches(w.geometry); }, deadline);
    }

    /// The second display's strip: the one open, or the one the pointer opens
    /// when it rests on the tab.
    std::optional<WindowInfo> openStrip(pid_t pid)
    {
        const auto isStrip = [&](const QRect &g) { return g.width() == 44 + 12 && atSecondsEdge(g); };
        const auto isTab = [&](const QRect &g) { return g.size() == QSize(26, 92) && atSecondsEdge(g); };
        const auto shown = waitFor(pid, [&](const QRect &g) { return isStrip(g) || isTab(g); });
        if (!shown || isStrip(shown->geometry))
            return shown;
        input().moveTo(shown->geometry.center() - QPoint(300, 0));
        input().moveTo(shown->geometry.center());
        return waitFor(pid, isStrip);
    }

    /// The strip's cells, top to bottom, once it shows exactly `spoken`, each
    /// with the caption read off the screen under its ring.
    std::vector<ShownCell> readCells(pid_t pid, const QRect &strip, const QStringList &spoken)
    {
        AccessibleTree &objects = tree(pid);
        std::vector<std::pair<QString, QRect>> cells;
        const bool found = windows().waitUntil(
            [&] {
                cells.clear();
                for (const QString &name : spoken) {
                    std::optional<QRect> box;
                    const auto inStrip = [&](const AccessibleRef &ref) {
                        if (objects.name(ref) != name || !objects.isPressable(ref))
                            return false;
                        box = objects.extents(ref);
                        return box && strip.contains(*box);
                    };
                    if (!objects.find(name, inStrip))
                        return false;
                    cells.emplace_back(name, *box);
                }
                return true;
            },
            deadline);
        if (!found || !waitUntilStill(strip))
            return {};
        std::vector<ShownCell> shown;
        for (const auto &[name, box] : cells) {
            // The caption lies in the cell's lower part, under the ring.
            const QRect caption(box.left() + 2, box.top() + 33, box.width() - 4, box.height() - 33);
            shown.push_back({name, ScreenText::readLine(windows().grab(caption), desktop().rootPath())});
        }
        return shown;
    }

    /// Whether the strip has a pressable cell that speaks `name`.
    bool hasCell(pid_t pid, const QString &name)
    {
        AccessibleTree &objects = tree(pid);
        return objects
            .find(name, [&](const AccessibleRef &ref) { return objects.name(ref) == name && objects.isPressable(ref); })
            .has_value();
    }

    QString sttStatus() { return readSnapshot(QStringLiteral("stt")).value(QStringLiteral("status")).toString(); }
};

void PrintTo(const ShownCell &cell, std::ostream *out)
{
    *out << '"' << cell.spoken.toStdString() << "\" / \"" << cell.caption.toStdString() << '"';
}
bool operator==(const ShownCell &a, const ShownCell &b) { return a.spoken == b.spoken && a.caption == b.caption; }

TEST_F(OndrelBubbleStrip, EveryCellShowsAndSpeaksItsReadingAndARecordingIsWhatIsActiveNow)
{
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                         {{QStringLiteral("PULSE_SERVER"), m_pulse.server()},
                                          {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid));

    // Pinned to every module, the strip reads each one's state at rest.
    std::optional<WindowInfo> strip = openStrip(pid);
    ASSERT_TRUE(strip) << windows().describeAll().toStdString();
    const std::vector<ShownCell> atRest =
        readCells(pid, strip->geometry,
                  {"Dictation", "Focus, a session of 25 minutes", "Media, nothing is playing", "Clipboard", "System"});
    saveScreenshot(QStringLiteral("pinned"));
    EXPECT_EQ(atRest, (std::vector<ShownCell>{{"Dictation", "Voice"},
                                              {"Focus, a session of 25 minutes", "25:00"},
                                              {"Media, nothing is playing", "Media"},
                                              {"Clipboard", "Clips"},
                                              {"System", "System"}}));

    // A recording: the dictation cell reads "REC".
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    ASSERT_TRUE(windows().waitUntil([&] { return sttStatus() == QStringLiteral("recording"); }, deadline));
    strip = openStrip(pid);
    ASSERT_TRUE(strip) << windows().describeAll().toStdString();
    const std::vector<ShownCell> recording = readCells(
        pid, strip->geometry,
        {"Dictation, recording", "Focus, a session of 25 minutes", "Media, nothing is playing", "Clipboard", "System"});
    saveScreenshot(QStringLiteral("recording"));
    ASSERT_FALSE(recording.empty());
    EXPECT_EQ(recording.front(), (ShownCell{"Dictation, recording", "REC"}));

    // "Active now" (the strip menu's first item) shows the recording alone.
    input().clickAt(strip->geometry.center(), DesktopInput::Button::Right);
    const auto menu = windows().waitForPopupMenu(pid, deadline);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    ASSERT_TRUE(walkMenu(*menu, QStringLiteral("Down"), 1));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    ASSERT_TRUE(windows().waitUntil([&] { return !hasCell(pid, QStringLiteral("System")); }, deadline));
    strip = openStrip(pid);
    ASSERT_TRUE(strip) << windows().describeAll().toStdString();
    const std::vector<ShownCell> active = readCells(pid, strip->geometry, {"Dictation, recording"});
    saveScreenshot(QStringLiteral("active-now"));
    EXPECT_EQ(active, (std::vector<ShownCell>{{"Dictation, recording", "REC"}}));
    for (const char *other : {"Focus, a session of 25 minutes", "Media, nothing is playing", "Clipboard", "System"})
        EXPECT_FALSE(hasCell(pid, QString::fromLatin1(other))) << other;
}

/// One display without a notch, the strip pinned to two modules, read over the
/// accessibility bus as a screen reader reads it.
class OndrelBubbleTab : public AccessibleCase<PrivateDesktopTest>
{
protected:
    QRect screen() { return desktop().monitorGeometries().first(); }
    bool atRightEdge(const QRect &g) { return g.x() + g.width() == screen().right() + 1; }
    bool isTab(const QRect &g) { return g.size() == QSize(26, 92) && atRightEdge(g); }

    std::optional<WindowInfo> waitFor(pid_t pid, const std::function<bool(const QRect &)> &matches)
    {
        return windows().waitForWindow(
            [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && matches(w.geometry); }, deadline);
    }

    /// The objects named exactly `name` that lie within `area`, not counting
    /// the windows (which take Ondrel's name too).
    QList<AccessibleRef> namedWithin(AccessibleTree &objects, const QString &name, const QRect &area)
    {
        const QList<AccessibleRef> windows = objects.windows();
        return objects.findAll(name, [&](const AccessibleRef &ref) {
            if (objects.name(ref) != name || windows.contains(ref))
                return false;
            const std::optional<QRect> box = objects.extents(ref);
            return box && area.contains(*box);
        });
    }

    /// The tab's button once it is the one object named "Ondrel" over `tab`.
    std::optional<AccessibleRef> waitForTabButton(AccessibleTree &objects, const QRect &tab)
    {
        std::optional<AccessibleRef> button;
        windows().waitUntil(
            [&] {
                const QList<AccessibleRef> over = namedWithin(objects, QStringLiteral("Ondrel"), tab);
                button.reset();
                if (over.size() == 1 && objects.roleName(over.first()) == QStringLiteral("push button")
                    && objects.isPressable(over.first()))
                    button = over.first();
                return button.has_value();
            },
            deadline);
        return button;
    }

    /// Each object's role and actions, for a failure's message.
    std::string describe(AccessibleTree &objects, const QList<AccessibleRef> &refs)
    {
        QStringList lines;
        for (const AccessibleRef &ref : refs)
            lines.append(QStringLiteral("%1 \"%2\" [%3] %4").arg(objects.roleName(ref), objects.name(ref),
                                                              objects.actionNames(ref).join(QLatin1Char(',')), ref.path.path()));
        return lines.join(QStringLiteral("; ")).toStdString();
    }

    /// What the object holding `child` holds, by name (empty when none holds it).
    QStringList siblingsOf(AccessibleTree &objects, const AccessibleRef &child)
    {
        const auto holds = [&](const AccessibleRef &ref) { return objects.children(ref).contains(child); };
        QStringList names;
        if (const std::optional<AccessibleRef> parent = objects.find(QString(), holds)) {
            for (const AccessibleRef &c : objects.children(*parent))
                names.append(objects.name(c));
        }
        return names;
    }
};

TEST_F(OndrelBubbleTab, TheTabIsOneButtonThatOpensTheHubAndTheCellsOneContainerWhileTheStripShows)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.bubble.strip.mode"), QStringLiteral("-string"),
                             QStringLiteral("pinned")));
    ASSERT_TRUE(runOnDesktop(macosDir() + QStringLiteral("/ondrel-defaults"),
                             {QStringLiteral("write"), QStringLiteral("ferrick.bubble.strip.pinned"),
                              QStringLiteral("-array"), QStringLiteral("clipboard"), QStringLiteral("system")}));
    input().moveTo(screen().center());
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, {}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid));
    const auto tab = waitFor(pid, [&](const QRect &g) { return isTab(g); });
    ASSERT_TRUE(tab) << windows().describeAll().toStdString();
    AccessibleTree &objects = tree(pid);

    // At rest: one button over the tab, and the cells' container is left out.
    const std::optional<AccessibleRef> button = waitForTabButton(objects, tab->geometry);
    saveScreenshot(QStringLiteral("tab"));
    ASSERT_TRUE(button) << "over the tab: " << describe(objects, namedWithin(objects, QStringLiteral("Ondrel"), tab->geometry));
    EXPECT_EQ(objects.extents(*button), tab->geometry);
    EXPECT_EQ(siblingsOf(objects, *button), QStringList{QStringLiteral("Ondrel")});

    // The strip: the tab's button gives way to one container of the cells.
    input().moveTo(tab->geometry.center());
    const auto strip = waitFor(pid, [&](const QRect &g) { return g.width() == 44 + 12 && atRightEdge(g); });
    ASSERT_TRUE(strip) << windows().describeAll().toStdString();
    std::optional<AccessibleRef> group;
    QStringList cells;
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            const QList<AccessibleRef> named = namedWithin(objects, QStringLiteral("Ondrel"), strip->geometry);
            group.reset();
            cells.clear();
            if (named.size() != 1 || objects.roleName(named.first()) == QStringLiteral("push button"))
                return false;
            group = named.first();
            for (const AccessibleRef &cell : objects.children(*group))
                if (objects.isPressable(cell))
                    cells.append(objects.name(cell));
            return cells.size() == 2;
        },
        deadline))
        << "the strip's container: " << (group ? objects.roleName(*group).toStdString() : "none");
    saveScreenshot(QStringLiteral("strip"));
    EXPECT_EQ(cells, (QStringList{QStringLiteral("Clipboard"), QStringLiteral("System")}));

    // Back at rest the container is left out again.
    input().moveTo(screen().center());
    const auto back = waitFor(pid, [&](const QRect &g) { return isTab(g); });
    ASSERT_TRUE(back) << windows().describeAll().toStdString();
    const std::optional<AccessibleRef> again = waitForTabButton(objects, back->geometry);
    ASSERT_TRUE(again);
    EXPECT_EQ(siblingsOf(objects, *again), QStringList{QStringLiteral("Ondrel")});

    // The button's action, as a screen reader runs it, opens the hub beside the edge.
    ASSERT_TRUE(objects.doAction(*again, QStringLiteral("Press")));
    const auto panel = waitFor(pid, [&](const QRect &g) { return g.size() == QSize(680, 524) && atRightEdge(g); });
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    EXPECT_TRUE(waitUntilStill(panel->geometry));
    saveScreenshot(QStringLiteral("panel"));
}

} // namespace

} // namespace ferrick::e2e
