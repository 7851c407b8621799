// How the hub takes, keeps and gives back the keyboard, driven as a person
// would. On the stand-in desktop: the edge bubble's hub, closed one of three
// ways and opened again, stays open under clicks on its tab buttons and in its
// pages; and on a desktop with no other window, Escape and then the clipboard
// shortcut opens the hub and it stays.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "OndrelHubCase.h"


#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

class HubKeyboardTest : public OndrelHubCase
{
protected:
    std::optional<WindowInfo> waitForPanel()
    {
        return waitForOndrelWindow([](const QRect &g) { return g.height() > 200; });
    }
    bool waitForPanelGone(std::chrono::milliseconds timeout = deadline)
    {
        const pid_t pid = m_pid;
        return windows().waitForNoWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, timeout);
    }
    /// The open panel once it has grown into place and stands still.
    std::optional<WindowInfo> waitForPanelAtRest()
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            const auto panel = waitForPanel();
            if (!panel || !windows().waitUntilStill(panel->geometry, deadline))
                return std::nullopt;
            if (const auto again = waitForPanel(); again && again->geometry == panel->geometry)
                return again;
        }
        return std::nullopt;
    }

    /// Types lower-case letters, digits and spaces key by key.
    void type(const QString &text)
    {
        for (const QChar c : text)
            ASSERT_TRUE(input().pressChord(c == QLatin1Char(' ') ? QStringLiteral("space") : QString(c)));
    }

    /// The desktop's accessibility bus (where the cases find buttons), then
    /// Ondrel in the edge bubble; skips without the bus's program.
    void startBubbleWithAccessibility()
    {
        m_accessibility = std::make_unique<AccessibilityBus>(desktop(), true);
        if (m_accessibility->lacksProgram())
            GTEST_SKIP() << m_accessibility->failure().toStdString();
        ASSERT_TRUE(m_accessibility->isRunning()) << m_accessibility->failure().toStdString();
        ASSERT_NO_FATAL_FAILURE(startOndrelAndWait(false));
    }

    /// The accessibility bus ends before the desktop, as at the end of a case.
    void TearDown() override
    {
        m_accessibility.reset();
        PrivateDesktopTest::TearDown();
    }

    std::unique_ptr<AccessibilityBus> m_accessibility;
};

// MARK: The stand-in desktop

enum class CloseWay { ClickOutside, Escape, ClosePanel };
void PrintTo(CloseWay way, std::ostream *out)
{
    *out << (way == CloseWay::ClickOutside ? "ClickOutside" : way == CloseWay::Escape ? "Escape" : "ClosePanel");
}

class OndrelBubbleReopen : public HubKeyboardTest, public ::testing::WithParamInterface<CloseWay>
{
protected:
    /// The tab button `name` of the open panel `panel`, where it is on screen.
    std::optional<QRect> tabButton(AccessibleTree &tree, const QString &name, const QRect &panel)
    {
        const auto ref = tree.waitForNamed(name, deadline, [&](const AccessibleRef &r) {
            const std::optional<QRect> at = tree.extents(r);
            return at && panel.contains(*at) && tree.roleName(r) == QStringLiteral("push button");
        });
        return ref ? tree.extents(*ref) : std::nullopt;
    }

    /// Clicks `at` inside the open panel and waits until what the panel shows
    /// has changed, the panel still open; false when it closed or stayed as it was.
    bool clickAndSeeThePanelChange(const QRect &panel, const QPoint &at)
    {
        const QImage before = windows().grab(panel);
        input().clickAt(at);
        const bool changed = windows().waitUntil(
            [&] { return !waitForPanelGone(0ms) && differingPixels(windows().grab(panel), before) > 2000; }, deadline);
        return changed && windows().waitUntilStill(panel, deadline) && !waitForPanelGone(0ms);
    }
};

// The edge bubble's hub closed once (a click outside it, Escape, or its
// "Close panel" button) and opened again (the edge tab, or the notes
// shortcut): clicks on its tab buttons switch the page, a click inside a page
// keeps it open, and it still holds the keyboard.
TEST_P(OndrelBubbleReopen, ClicksInTheReopenedHubSwitchTabsAndKeepItOpen)
{
    ASSERT_NO_FATAL_FAILURE(startBubbleWithAccessibility());
    if (IsSkipped())
        return;
    AccessibleTree tree(m_accessibility->address(), m_pid);
    const QRect screen = desktop().monitorGeometries().first();
    const auto tab = waitForOndrelWindow(
        [&](const QRect &g) { return g.size() == QSize(26, 92) && g.right() == screen.right(); });
    ASSERT_TRUE(tab) << windows().describeAll().toStdString();

    input().clickAt(tab->geometry.center());
    auto panel = waitForPanelAtRest();
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    switch (GetParam()) {
    case CloseWay::ClickOutside:
        input().clickAt({screen.left() + 200, screen.center().y()});
        break;
    case CloseWay::Escape:
        ASSERT_TRUE(windows().waitForInputFocus(*panel, deadline));
        input().pressChord(QStringLiteral("Escape"));
        break;
    case CloseWay::ClosePanel: {
        const auto close = tree.waitForNamed(QStringLiteral("Close panel"), deadline);
        ASSERT_TRUE(close);
        const auto at = tree.extents(*close);
        ASSERT_TRUE(at);
        input().clickAt(at->center());
        break;
    }
    }
    ASSERT_TRUE(waitForPanelGone()) << "the hub did not close";
    const auto tabAgain = waitForOndrelWindow([&](const QRect &g) { return g.size() == QSize(26, 92); });
    ASSERT_TRUE(tabAgain) << windows().describeAll().toStdString();

    if (GetParam() == CloseWay::Escape)
        input().pressChord(QStringLiteral("alt+super+n"));
    else
        input().clickAt(tabAgain->geometry.center());
    panel = waitForPanelAtRest();
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("reopened"));

    const auto notes = tabButton(tree, QStringLiteral("Notes"), panel->geometry);
    const auto clipboard = tabButton(tree, QStringLiteral("Clipboard"), panel->geometry);
    ASSERT_TRUE(notes && clipboard);
    const QPoint first = GetParam() == CloseWay::Escape ? clipboard->center() : notes->center();
    const QPoint second = GetParam() == CloseWay::Escape ? notes->center() : clipboard->center();
    ASSERT_TRUE(clickAndSeeThePanelChange(panel->geometry, first)) << "the first click closed the hub or did nothing";
    saveScreenshot(QStringLiteral("first-click"));
    // A click in the page's empty lower part, then the other tab.
    input().clickAt({panel->geometry.center().x(), panel->geometry.bottom() - 24});
    ASSERT_TRUE(clickAndSeeThePanelChange(panel->geometry, second)) << "a click inside the page closed the hub";
    EXPECT_TRUE(windows().waitForInputFocus(*panel, deadline)) << "the reopened hub does not hold the keyboard";
}

INSTANTIATE_TEST_SUITE_P(Ways, OndrelBubbleReopen,
                         ::testing::Values(CloseWay::ClickOutside, CloseWay::Escape, CloseWay::ClosePanel),
                         [](const auto &info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

class OndrelEmptyDesktopKeyboard : public HubKeyboardTest
{
};

// No other window, Ondrel just started: a keyboard-only person presses
// Escape, then the clipboard shortcut: the hub opens to stay, its search
// taking what is typed. And again after Escape closed it.
TEST_F(OndrelEmptyDesktopKeyboard, EscapeThenTheClipboardShortcutOpensTheHubToStay)
{
    ASSERT_NO_FATAL_FAILURE(startBubbleWithAccessibility());
    if (IsSkipped())
        return;
    AccessibleTree tree(m_accessibility->address(), m_pid);
    for (const QString &typed : {QStringLiteral("zq"), QStringLiteral("qz")}) {
        ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
        ASSERT_TRUE(waitForPanelGone()) << "Escape did not close the hub";
        ASSERT_TRUE(input().pressChord(QStringLiteral("super+shift+v")));
        const auto panel = waitForPanelAtRest();
        ASSERT_TRUE(panel) << windows().describeAll().toStdString();
        ASSERT_TRUE(windows().waitForInputFocus(*panel, deadline));
        type(typed);
        const auto field = tree.waitForFocusedField(deadline);
        ASSERT_TRUE(field);
        // The search keeps what was typed into it before.
        EXPECT_TRUE(windows().waitUntil([&] { return tree.text(*field).value_or(QString()).endsWith(typed); }, deadline))
            << "the search has: " << tree.text(*field).value_or(QStringLiteral("(nothing)")).toStdString();
        saveScreenshot(QStringLiteral("stayed-") + typed);
        EXPECT_TRUE(waitForPanel()) << "the hub closed";
    }
}

} // namespace

} // namespace ferrick::e2e
