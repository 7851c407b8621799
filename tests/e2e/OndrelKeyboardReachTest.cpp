// The hub with the keyboard alone, and read over the accessibility bus: the
// open panel shows its settings with Ctrl+, and through Tab and Return on the
// gear; Tab reaches Permissions, a clipboard row's Pin and More actions, the
// shelf's item buttons and Clear, and Return presses each; the Overview takes
// the arrow keys as soon as the panel opens; and the bubble's tooltip is no
// window a screen reader meets.
#include "AccessibleCase.h"
#include "PrivateDesktopTest.h"

#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

class OndrelKeyboardReach : public AccessibleCase<PrivateDesktopTest>
{
protected:
    void SetUp() override
    {
        AccessibleCase<PrivateDesktopTest>::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    }

    /// Starts Ondrel with a simulated notch and waits until it has launched.
    pid_t startWithNotch()
    {
        OndrelProcess &ondrel = startOndrel(
            {{QStringLiteral("--gate-no-banner")}, {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
        EXPECT_TRUE(ondrel.isStarted());
        EXPECT_TRUE(waitForLaunched(ondrel.pid()));
        return ondrel.pid();
    }

    std::optional<WindowInfo> panelOf(pid_t pid, std::chrono::milliseconds timeout = deadline)
    {
        return windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, timeout);
    }

    /// Clicks the notch and waits for the panel, grown, still and with the keyboard.
    std::optional<WindowInfo> openPanel(pid_t pid)
    {
        const auto notch = windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
        if (!notch)
            return std::nullopt;
        input().clickAt(notch->geometry.center());
        const auto panel = panelOf(pid);
        if (!panel || !waitUntilStill(panel->geometry) || !windows().waitForInputFocus(*panel, deadline))
            return std::nullopt;
        return panelOf(pid);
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
