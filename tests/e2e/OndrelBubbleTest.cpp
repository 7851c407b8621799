// The bubble as a person meets it on a display without a notch: the version
// banner as a glance pill, then the tab on the right edge; a hover opens its
// strip, a drag stretches the tab, a long drag tears it off into the round
// button and bringing it back merges it; the strip's menu makes it the round
// button, whose hover shows the tooltip and whose drag moves it to the other
// edge, where it is again after a restart; a click opens the hub. Once with a
// compositor and once without (shapes instead of translucency).
#include "PrivateDesktopTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

struct DesktopKind {
    const char *name;
    bool compositor;
};
void PrintTo(const DesktopKind &kind, std::ostream *out) { *out << kind.name; }

class OndrelBubble : public PrivateDesktopTest, public ::testing::WithParamInterface<DesktopKind>
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.compositor = GetParam().compositor;
        return options;
    }

    std::optional<WindowInfo> waitFor(pid_t pid, const std::function<bool(const QRect &)> &matches)
    {
        return windows().waitForWindow(
            [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && matches(w.geometry); }, deadline);
    }

    QRect screen() { return desktop().monitorGeometries().first(); }
    bool atRightEdge(const QRect &g) { return g.x() + g.width() == screen().right() + 1; }

    /// Moves the pointer in steps of about 8 points, at the pace of a hand
    /// (the application sees every step as a drag event).
    void dragTo(QPoint &from, const QPoint &to)
    {
        const int steps = std::max(1, int(std::hypot(to.x() - from.x(), to.y() - from.y()) / 8));
        for (int i = 1; i <= steps; ++i) {
            input().moveTo(from + (to - from) * i / steps);
            std::this_thread::sleep_for(10ms);
        }
        from = to;
    }

    /// Opens the strip's menu over `point` and picks an item with the keyboard.
    void chooseFromStripMenu(pid_t pid, const QPoint &point, int downs)
    {
        input().clickAt(point, DesktopInput::Button::Right);
        const auto menu = windows().waitForPopupMenu(pid, deadline);
        saveScreenshot(QStringLiteral("strip-menu"));
        ASSERT_TRUE(menu) << windows().describeAll().toStdString();
        for (int i = 0; i < downs; ++i)
            input().pressChord(QStringLiteral("Down"));
        input().pressChord(QStringLiteral("Return"));
        ASSERT_TRUE(windows().waitForNoWindow([&](const WindowInfo &w) { return w.id == menu->id && w.isViewable; },
                                              deadline));
    }
};

TEST_P(OndrelBubble, TheTabTheStripTheTearOffTheOrbAndThePanel)
{
    OndrelProcess *ondrel = &startOndrel();
    ASSERT_TRUE(ondrel->isStarted());
    pid_t pid = ondrel->pid();

    // The version banner shows as a pill at the right edge, 16 points in.
    const auto pill = waitFor(pid, [&](const QRect &g) {
        return g.height() == 40 && g.width() > 96 && g.x() + g.width() == screen().right() + 1 - 16;
    });
    saveScreenshot(QStringLiteral("glance"));
    ASSERT_TRUE(pill) << windows().describeAll().toStdString();

    // Then the tab, flush with the edge.
    const auto tab = waitFor(pid, [&](const QRect &g) { return g.size() == QSize(26, 92) && atRightEdge(g); });
    saveScreenshot(QStringLiteral("tab"));
    ASSERT_TRUE(tab) << windows().describeAll().toStdString();
    const QPoint onTab = tab->geometry.center();

    // The strip shows the pinned modules this build has: "Always these".
    chooseFromStripMenu(pid, onTab, 2);
    input().moveTo({onTab.x() - 300, onTab.y()});
    input().moveTo(onTab);
    const auto strip = waitFor(pid, [&](const QRect &g) { return g.width() == 44 + 12 && atRightEdge(g); });
    saveScreenshot(QStringLiteral("strip"));
    ASSERT_TRUE(strip) << windows().describeAll().toStdString();
    input().moveTo({onTab.x() - 300, onTab.y()});
    ASSERT_TRUE(waitFor(pid, [&](const QRect &g) { return g.size() == QSize(26, 92) && atRightEdge(g); }))
        << windows().describeAll().toStdString();

    // A short pull stretches the tab in the field along the edge ...
    QPoint at = onTab;
    input().moveTo(at);
    input().press();
    dragTo(at, {onTab.x() - 40, onTab.y()});
    const auto field = waitFor(pid, [&](const QRect &g) { return g.width() == 240 && atRightEdge(g); });
    saveScreenshot(QStringLiteral("stretch"));
    ASSERT_TRUE(field) << windows().describeAll().toStdString();
    // ... a long one tears it off into a drop that follows the pointer ...
    dragTo(at, {onTab.x() - 400, onTab.y() - 100});
    const auto drop = waitFor(pid, [&](const QRect &g) { return g.size() == QSize(40, 40) && !atRightEdge(g); });
    saveScreenshot(QStringLiteral("torn-off"));
    ASSERT_TRUE(drop) << windows().describeAll().toStdString();
    // ... and brought back to the edge it merges into the tab again.
    dragTo(at, {screen().right() - 2, onTab.y() - 100});
    ASSERT_TRUE(waitFor(pid, [&](const QRect &g) { return g.width() == 240 && atRightEdge(g); }))
        << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("merged"));
    input().release();
    // Left resting on the tab the pointer opens the strip, on a busy machine before the tab is
    // seen; so it leaves, once the field has given way (the release is seen: moved any sooner it
    // would tear the tab off again), and the tab shows alone.
    ASSERT_TRUE(waitFor(pid, [&](const QRect &g) { return g.width() != 240 && atRightEdge(g); }))
        << windows().describeAll().toStdString();
    input().moveTo({onTab.x() - 300, onTab.y()});
    const auto back = waitFor(pid, [&](const QRect &g) { return g.size() == QSize(26, 92) && atRightEdge(g); });
    ASSERT_TRUE(back) << windows().describeAll().toStdString();

    // "Make it the round button" (the menu's last item).
    chooseFromStripMenu(pid, back->geometry.center(), 8);
    const auto orb = waitFor(pid, [&](const QRect &g) {
        return g.size() == QSize(40, 40) && g.x() + g.width() == screen().right() + 1 - 16;
    });
    saveScreenshot(QStringLiteral("orb"));
    ASSERT_TRUE(orb) << windows().describeAll().toStdString();

    // Resting on the orb shows the tooltip above it.
    input().moveTo(orb->geometry.center());
    const auto tooltip = windows().waitForWindow(
        [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == QStringLiteral("Tooltip — Ondrel"); },
        deadline);
    saveScreenshot(QStringLiteral("tooltip"));
    ASSERT_TRUE(tooltip) << windows().describeAll().toStdString();
    EXPECT_LT(tooltip->geometry.bottom(), orb->geometry.top());

    // Dragged over the middle of the screen, it docks at the left edge.
    at = orb->geometry.center();
    input().press();
    dragTo(at, {300, at.y()});
    input().release();
    const auto left = waitFor(pid, [](const QRect &g) { return g.size() == QSize(40, 40) && g.x() == 16; });
    saveScreenshot(QStringLiteral("orb-left"));
    ASSERT_TRUE(left) << windows().describeAll().toStdString();

    // The anchor and the form survive a restart.
    ASSERT_TRUE(ondrel->waitUntilCatches(SIGTERM, deadline));
    ASSERT_TRUE(ondrel->terminate());
    ASSERT_TRUE(ondrel->waitForExit(deadline));
    ondrel = &startOndrel({{QStringLiteral("--gate-no-banner")}, {}});
    ASSERT_TRUE(ondrel->isStarted());
    pid = ondrel->pid();
    const auto again = waitFor(pid, [](const QRect &g) { return g.size() == QSize(40, 40) && g.x() == 16; });
    ASSERT_TRUE(again) << windows().describeAll().toStdString();

    // A click opens the hub beside it.
    input().clickAt(again->geometry.center());
    const auto panel = waitFor(pid, [](const QRect &g) { return g.height() > 200 && g.x() == 16; });
    saveScreenshot(QStringLiteral("panel"));
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, OndrelBubble,
                         ::testing::Values(DesktopKind{"WithCompositor", true}, DesktopKind{"WithoutCompositor", false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

} // namespace ferrick::e2e
