// The welcome window among the others, at a first start, as a person meets
// it on the stand-in window manager and on GNOME Shell: the Accessibility
// row's Continue opens Ondrel's consent window in front of the welcome (as
// the window manager stacks them) holding the keyboard, and Return there
// allows and gives the keyboard back to the welcome; the welcome moves when
// dragged by its background, not only by its title bar; its last page says
// where Ondrel's menu is on a desktop without a tray.
#include "AccessibleCase.h"
#include "WelcomeDesktopTest.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
const QString consentTitle = QStringLiteral("Ondrel \u2014 Allow Accessibility");

struct ShellCase {
    const char *name;
    PrivateDesktop::Shell shell;
    /// Where the last page says Ondrel's menu is, with the hub in the edge
    /// tab: the stand-in has a tray, GNOME Shell has none.
    const char *whereabouts;
};

void PrintTo(const ShellCase &c, std::ostream *os)
{
    *os << c.name;
}

class OndrelWelcomeWindows : public AccessibleCase<WelcomeDesktopTest>, public ::testing::WithParamInterface<ShellCase>
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options = WelcomeDesktopTest::desktopOptions();
        options.shell = GetParam().shell;
        return options;
    }

    /// The window manager's stacking of `pid`'s windows, bottom first, by title.
    QString stackingOf(pid_t pid)
    {
        QStringList titles;
        for (const unsigned long id : windows().clientStacking())
            for (const WindowInfo &w : windows().windowsOf(pid))
                if (w.id == id)
                    titles << w.title;
        return titles.join(QStringLiteral(" < "));
    }
};

TEST_P(OndrelWelcomeWindows, ContinueOnAccessibilityOpensTheConsentInFrontWithTheKeyboardAndAllowReturnsToTheWelcome)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &ondrel = start();
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto welcome = waitForWelcome(pid);
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();
    // At the first start the welcome holds the keyboard: Return walks it to the setup page.
    ASSERT_TRUE(windows().waitForInputFocus(*welcome, deadline)) << "the welcome does not hold the keyboard";
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    ASSERT_TRUE(waitForStored(stepKey, 3));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    ASSERT_TRUE(waitForStored(stepKey, 4)) << "Return did not reach the setup page";

    // The row's Continue, clicked where it shows.
    const QString row = QStringLiteral("Accessibility, not on yet, Continue");
    const auto button = tree(pid).waitFor(row, deadline);
    ASSERT_TRUE(button) << "no Accessibility row";
    const auto extents = tree(pid).extents(*button);
    ASSERT_TRUE(extents && welcome->geometry.contains(extents->center()));
    input().clickAt(extents->center());

    const auto isConsent = [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == consentTitle; };
    const auto consent = windows().waitForWindow(isConsent, deadline);
    ASSERT_TRUE(consent) << windows().describeAll().toStdString();
    // In front of the welcome, as the window manager stacks them, and the
    // window it names active, holding the keyboard.
    EXPECT_TRUE(windows().waitUntil([&] { return windows().isStackedAbove(consent->id, welcome->id); }, deadline))
        << "stacked " << stackingOf(pid).toStdString();
    EXPECT_EQ(windows().transientFor(consent->id), welcome->id);
    EXPECT_TRUE(windows().waitUntil([&] { return windows().activeWindow() == consent->id; }, deadline))
        << "the active window is " << windows().activeWindow();
    EXPECT_TRUE(windows().waitForInputFocus(*consent, deadline)) << "the consent window does not hold the keyboard";
    saveScreenshot(QStringLiteral("consent-in-front"));
    ASSERT_FALSE(HasFailure());

    // Return is Allow: the grant is made and the welcome has the keyboard again.
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    EXPECT_TRUE(windows().waitForNoWindow(isConsent, deadline)) << "Return did not answer the consent window";
    EXPECT_TRUE(tree(pid).waitFor(QStringLiteral("Accessibility, on"), deadline)) << "the row did not turn on";
    EXPECT_TRUE(windows().waitForInputFocus(*welcome, deadline)) << "the keyboard did not return to the welcome";
    EXPECT_TRUE(windows().waitUntil([&] { return windows().activeWindow() == welcome->id; }, deadline))
        << "the active window is " << windows().activeWindow();
    saveScreenshot(QStringLiteral("consent-allowed"));
}

// Refused there, the row's "Open Settings" opens the hub at its
// Permissions tab: in front of the welcome, holding the keyboard.
TEST_P(OndrelWelcomeWindows, OpenSettingsOnARefusedRowOpensTheHubInFrontOfTheWelcome)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &ondrel = start();
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto welcome = waitForWelcome(pid);
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();
    ASSERT_TRUE(windows().waitForInputFocus(*welcome, deadline)) << "the welcome does not hold the keyboard";
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    ASSERT_TRUE(waitForStored(stepKey, 3));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    ASSERT_TRUE(waitForStored(stepKey, 4)) << "Return did not reach the setup page";
    const auto clickRow = [&](const QString &row) {
        const auto button = tree(pid).waitFor(row, deadline);
        const auto extents = button ? tree(pid).extents(*button) : std::nullopt;
        return extents && input().clickAt(extents->center());
    };
    ASSERT_TRUE(clickRow(QStringLiteral("Accessibility, not on yet, Continue")));
    const auto isConsent = [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == consentTitle; };
    const auto consent = windows().waitForWindow(isConsent, deadline);
    ASSERT_TRUE(consent) << windows().describeAll().toStdString();
    ASSERT_TRUE(windows().waitForInputFocus(*consent, deadline));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Escape"))); // Deny
    ASSERT_TRUE(windows().waitForNoWindow(isConsent, deadline));

    ASSERT_TRUE(clickRow(QStringLiteral("Accessibility, off")));
    const auto panel = windows().waitForWindow(
        [&](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.id != welcome->id && w.geometry.height() > 200;
        },
        deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    EXPECT_TRUE(windows().waitUntil([&] { return windows().isStackedAbove(panel->id, welcome->id); }, deadline))
        << "stacked " << stackingOf(pid).toStdString();
    EXPECT_TRUE(windows().waitForInputFocus(*panel, deadline)) << "the hub does not hold the keyboard";
    EXPECT_TRUE(tree(pid).waitFor(QStringLiteral("Accessibility"), deadline, [&](const AccessibleRef &ref) {
        const auto at = tree(pid).extents(ref);
        return at && panel->geometry.contains(at->center());
    })) << "the hub does not show the Accessibility permission";
    saveScreenshot(QStringLiteral("settings-over-welcome"));
}

TEST_P(OndrelWelcomeWindows, TheLastPageSaysWhereOndrelsMenuIs)
{
    ASSERT_TRUE(writeDefault(stepKey, QStringLiteral("-int"), QStringLiteral("12")));
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    // No notch: the hub is the edge tab.
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForWelcome(pid)) << windows().describeAll().toStdString();
    ASSERT_TRUE(tree(pid).waitFor(QStringLiteral("You're set."), deadline)) << "not on the last page";
    const QString line = QString::fromUtf8(GetParam().whereabouts)
        + QStringLiteral(" Settings \u203A General \u203A Show the welcome again.");
    EXPECT_TRUE(tree(pid).waitForNamed(line, deadline)) << "the last page does not say: " << line.toStdString();
    saveScreenshot(QStringLiteral("last-page"));
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, OndrelWelcomeWindows,
    ::testing::Values(ShellCase{"StandIn", PrivateDesktop::Shell::Openbox, "Find Ondrel in the menu bar under \u25C8."},
                      ShellCase{"GnomeShell", PrivateDesktop::Shell::GnomeShell,
                                "Right-click the edge tab for Ondrel\u2019s menu."}),
    [](const auto &info) { return std::string(info.param.name); });

class OndrelWelcomeMoves : public WelcomeDesktopTest
{
};

// Dragged by its background, the welcome follows the pointer as by its title
// bar, and keeps the place the person gave it when the page changes.
TEST_F(OndrelWelcomeMoves, ByItsBackground)
{
    OndrelProcess &ondrel = start();
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto welcome = waitForStillWelcome(pid);
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();
    const QRect before = welcome->geometry;
    const auto movedBy = [&](const QPoint &offset) {
        return windows().waitUntil(
            [&] {
                const auto now = waitForWelcome(pid);
                return now && now->geometry.topLeft() == before.topLeft() + offset;
            },
            deadline);
    };
    // Beside the heading: no control there.
    const QPoint background = before.topLeft() + QPoint(before.width() - 40, 30);
    ASSERT_TRUE(input().moveTo(background));
    ASSERT_TRUE(input().press());
    ASSERT_TRUE(input().moveTo(background + QPoint(30, 0)));
    EXPECT_TRUE(movedBy(QPoint(30, 0))) << "the drag did not move the welcome: " << windows().describeAll().toStdString();
    ASSERT_TRUE(input().moveTo(background + QPoint(150, 100)));
    EXPECT_TRUE(movedBy(QPoint(150, 100))) << windows().describeAll().toStdString();
    ASSERT_TRUE(input().release());
    saveScreenshot(QStringLiteral("dragged"));
    ASSERT_FALSE(HasFailure());

    // The next page leaves it there, and its place is kept as the person's.
    const auto moved = waitForWelcome(pid);
    ASSERT_TRUE(moved);
    press(*moved, QStringLiteral("Return"));
    ASSERT_TRUE(waitForStored(stepKey, 3));
    EXPECT_TRUE(windows().waitUntil([&] { return storedValue(QStringLiteral("welcome.window.personsPlace")).isArray(); },
                                    deadline))
        << "the move was not taken as the person's";
    const auto after = waitForWelcome(pid);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->geometry.topLeft(), before.topLeft() + QPoint(150, 100));
}

} // namespace

} // namespace ferrick::e2e
