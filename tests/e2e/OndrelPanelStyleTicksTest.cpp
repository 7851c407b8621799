// The tray menu's Panel Style follows a style chosen elsewhere. A person opens
// the tray menu (Notch ticked), goes to Settings… and chooses Bubble on the
// General section (as a screen reader user does, through the button's action
// on the accessibility bus), then opens the tray menu again: Bubble is ticked
// and Notch is not. The ticks are read off the screen with the submenu open:
// a popup menu is not among the objects a screen reader can walk to (it is
// only announced as it opens), so its check marks are read as drawn.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "PrivateDesktopTest.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

class OndrelPanelStyleTicks : public PrivateDesktopTest
{
protected:
    QString storedPreference()
    {
        QFile file(desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(QStringLiteral("ferrick.hub.surfacePreference"))
            .toObject()
            .value(QStringLiteral("string"))
            .toString();
    }

    /// The tray menu and its open Panel Style submenu.
    struct OpenMenus {
        WindowInfo menu;
        WindowInfo submenu;
    };

    /// Opens the tray menu and, from it, the Panel Style submenu (second from
    /// the bottom); none when a step failed.
    std::optional<OpenMenus> openPanelStyleSubmenu(const WindowInfo &icon)
    {
        const std::optional<WindowInfo> menu = openTrayIconMenu(icon);
        if (!menu || !walkMenu(*menu, QStringLiteral("Up"), 2) || !input().pressChord(QStringLiteral("Right")))
            return std::nullopt;
        const std::optional<WindowInfo> submenu = windows().waitForPopupMenu(icon.pid, deadline, menu->id);
        if (!submenu || !waitUntilStill(submenu->geometry))
            return std::nullopt;
        return OpenMenus{*menu, *submenu};
    }

    /// Dark pixels (a check mark's ink) in the check box at the leading edge
    /// of the submenu's row `row` (0 Notch, 1 Bubble): what a person sees of
    /// the tick. The highlight of the row under the keyboard is lighter than
    /// the threshold, and the box's inside is light in both rows.
    int tickInk(const OpenMenus &open, int row)
    {
        const QRect menu = open.submenu.geometry;
        const int rowHeight = menu.height() / 2;
        const QImage box = windows().grab(QRect(menu.left(), menu.top() + row * rowHeight, 24, rowHeight));
        int ink = 0;
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < box.width(); ++x)
                if (qGray(box.pixel(x, y)) < 90)
                    ++ink;
        return ink;
    }

    /// Whether the submenu shows the tick on `row` and not on the other one.
    bool showsTickOn(const OpenMenus &open, int row)
    {
        return tickInk(open, row) > tickInk(open, 1 - row) + 8;
    }

    /// Escape twice: the submenu, then the menu, close.
    void closeMenus(const OpenMenus &open)
    {
        ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
        ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
        ASSERT_TRUE(windows().waitForNoWindow(
            [&](const WindowInfo &w) {
                return (w.id == open.menu.id || w.id == open.submenu.id) && w.isViewable;
            },
            deadline))
            << windows().describeAll().toStdString();
    }
};

} // namespace

TEST_F(OndrelPanelStyleTicks, TheTrayMenuTicksAStyleChosenInTheSettings)
{
    AccessibilityBus bus(desktop(), true);
    if (bus.lacksProgram())
        GTEST_SKIP() << bus.failure().toStdString();
    ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                         {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")},
                                          {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid)) << windows().describeAll().toStdString();
    const auto icon = windows().waitForTrayIcon([pid](const WindowInfo &w) { return w.pid == pid; }, deadline);
    ASSERT_TRUE(icon) << windows().describeAll().toStdString();
    AccessibleTree tree(bus.address(), pid);
    ASSERT_TRUE(tree.isConnected());

    // At first the notch is the style, and the menu says so.
    auto open = openPanelStyleSubmenu(*icon);
    ASSERT_TRUE(open) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("panel-style-notch"));
    EXPECT_TRUE(showsTickOn(*open, 0)) << "Notch is not ticked";
    ASSERT_NO_FATAL_FAILURE(closeMenus(*open));

    // Settings… from the tray menu opens the General section; Bubble is
    // chosen there as a screen reader user chooses it.
    const auto menu = openTrayIconMenu(*icon);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    ASSERT_TRUE(walkMenu(*menu, QStringLiteral("Down"), 2));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            const std::optional<AccessibleRef> bubble =
                tree.find(QStringLiteral("Bubble"), [&](const AccessibleRef &ref) {
                    return tree.name(ref) == u"Bubble" && tree.roleName(ref) == u"push button";
                });
            return bubble && tree.doAction(*bubble, QStringLiteral("Press"))
                && windows().waitUntil([&] { return storedPreference() == QStringLiteral("forceBubble"); }, 5s);
        },
        deadline))
        << "stored: " << storedPreference().toStdString();
    saveScreenshot(QStringLiteral("bubble-chosen-in-settings"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
    ASSERT_TRUE(windows().waitForNoWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline))
        << windows().describeAll().toStdString();

    // The tray menu opened again ticks Bubble.
    open = openPanelStyleSubmenu(*icon);
    ASSERT_TRUE(open) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("panel-style-bubble"));
    EXPECT_TRUE(showsTickOn(*open, 1)) << "the menu still ticks Notch";
    ASSERT_NO_FATAL_FAILURE(closeMenus(*open));
}

} // namespace ferrick::e2e
