// What the toolkit draws in Ondrel's panels follows the theme's light or dark
// appearance as a person sees it: a right-click on the clipboard panel's
// search field opens its editing menu dark over the dark hub, and light once
// a light mode is chosen in Settings, without a restart. The menus of the
// notch, the edge tab and the bubble's glance are dark in the dark theme
// while another program has the keyboard.
#include "AccessibleCase.h"
#include "ImageLightness.h"
#include "PrivateDesktopTest.h"
#include "SettingsPageDriver.h"
#include "TargetPaths.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

class OndrelAppearance : public AccessibleCase<PrivateDesktopTest>
{
protected:
    /// The stored theme mode ("" when none is stored).
    QString storedMode()
    {
        QFile file(desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(QStringLiteral("themeMode"))
            .toObject()
            .value(QStringLiteral("string"))
            .toString();
    }

    /// Opens the panel on the clipboard with its search field focused; where the field is.
    std::optional<QRect> openClipboardField(pid_t pid)
    {
        const std::optional<WindowInfo> panel = openHubByKeyboard(windows(), input(), pid, deadline);
        if (!panel)
            return std::nullopt;
        m_panel = *panel;
        AccessibleTree &objects = tree(pid);
        const std::optional<AccessibleRef> field = objects.waitForFocusedField(deadline);
        return field ? objects.extents(*field) : std::nullopt;
    }

    /// Right-clicks `field`, waits for its menu to stand still, closes it
    /// again, and returns how light the menu was drawn.
    int editingMenuLightness(pid_t pid, const QRect &field, const QString &screenshot)
    {
        if (!input().clickAt(field.center(), DesktopInput::Button::Right))
            return -1;
        const std::optional<WindowInfo> menu = windows().waitForPopupMenu(pid, deadline);
        if (!menu || !windows().waitUntilStill(menu->geometry, deadline))
            return -1;
        saveScreenshot(screenshot);
        const int lightness = meanLightness(windows().grab(menu->geometry));
        input().pressChord(QStringLiteral("Escape"));
        const unsigned long id = menu->id;
        windows().waitForNoWindow([id](const WindowInfo &w) { return w.id == id && w.isViewable; }, deadline);
        return lightness;
    }

    WindowInfo m_panel;
};

} // namespace

TEST_F(OndrelAppearance, TheSearchFieldsMenuIsDarkInTheDarkHubAndLightOnceALightModeIsChosen)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("themeMode"), QStringLiteral("-string"), QStringLiteral("dark")));
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                         {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid)) << windows().describeAll().toStdString();

    std::optional<QRect> field = openClipboardField(pid);
    ASSERT_TRUE(field) << windows().describeAll().toStdString();
    const int dark = editingMenuLightness(pid, *field, QStringLiteral("dark-hub-menu"));
    ASSERT_GE(dark, 0) << "no editing menu opened";
    EXPECT_LT(dark, 90) << "the editing menu over the dark hub is drawn light";

    // Settings, Appearance, Mode: Light.
    const std::optional<QRect> page = openSettingsPage(windows(), input(), m_panel, deadline);
    ASSERT_TRUE(page) << "the gear did not open the settings page";
    AccessibleTree &objects = tree(pid);
    const std::optional<AccessibleRef> section = objects.waitForNamed(QStringLiteral("Appearance settings"), deadline);
    const std::optional<QRect> sectionPlace = section ? objects.extents(*section) : std::nullopt;
    ASSERT_TRUE(sectionPlace) << "no Appearance section";
    ASSERT_TRUE(input().clickAt(sectionPlace->center()));
    const std::optional<AccessibleRef> light = objects.waitForNamed(QStringLiteral("Light"), deadline);
    const std::optional<QRect> lightPlace = light ? objects.extents(*light) : std::nullopt;
    ASSERT_TRUE(lightPlace) << "no Light mode";
    ASSERT_TRUE(input().clickAt(lightPlace->center()));
    ASSERT_TRUE(windows().waitUntil([&] { return storedMode() == u"light"; }, deadline)) << storedMode().toStdString();
    ASSERT_TRUE(windows().waitUntilStill(*page, deadline));
    saveScreenshot(QStringLiteral("light-settings"));

    // Back to the clipboard in the same Ondrel: the same menu is light.
    const auto panelShown = [pid](const WindowInfo &w) {
        return w.pid == pid && w.isViewable && w.geometry.height() > 200;
    };
    bool closed = false;
    for (int i = 0; i < 3 && !closed; ++i) {
        input().pressChord(QStringLiteral("Escape"));
        closed = windows().waitForNoWindow(panelShown, 5s);
    }
    ASSERT_TRUE(closed) << "Escape did not close the panel";
    field = openClipboardField(pid);
    ASSERT_TRUE(field) << windows().describeAll().toStdString();
    const int lightness = editingMenuLightness(pid, *field, QStringLiteral("light-hub-menu"));
    ASSERT_GE(lightness, 0) << "no editing menu opened";
    EXPECT_GT(lightness, 170) << "the editing menu stayed dark after a light mode was chosen";
}

namespace {

/// Where the right-click that opens a surface's menu lands.
struct MenuOwner {
    const char *name;
    bool notch;  ///< a simulated notch; else the bubble in its edge-tab form
    bool glance; ///< the bubble shows a lasting glance (a running focus timer) as its pill
};
void PrintTo(const MenuOwner &owner, std::ostream *out) { *out << owner.name; }

class OndrelSurfaceMenus : public PrivateDesktopTest, public ::testing::WithParamInterface<MenuOwner>
{
protected:
    /// Starts the focus timer through its test channel: its countdown is a
    /// glance that stays while it runs.
    bool startFocusTimer()
    {
        const auto sent = [this] {
            return runOnDesktop(QStringLiteral("dbus-send"),
                                {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                                 QStringLiteral("/app/ferrick/DistributedNotifications"),
                                 QStringLiteral("app.ferrick.DistributedNotifications.Notification"),
                                 QStringLiteral("string:app.ferrick.test.pomodoro.command"),
                                 QStringLiteral("dict:string:string:cmd,startSession,workSeconds,600,restSeconds,60")});
        };
        // The channel answers once launching has set it up: the command goes
        // again each second until its outcome says the timer runs.
        const QString snapshot = snapshotPath(QStringLiteral("pomodoro"));
        std::chrono::steady_clock::time_point lastSent;
        return windows().waitUntil(
            [&] {
                QFile file(snapshot);
                if (file.open(QIODevice::ReadOnly)
                    && QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("running")).toBool())
                    return true;
                if (std::chrono::steady_clock::now() - lastSent >= 1s) {
                    lastSent = std::chrono::steady_clock::now();
                    sent();
                }
                return false;
            },
            deadline);
    }
};

} // namespace

// The look of a surface's menu is the theme's, whichever program has the
// keyboard: dark in the dark theme with another program's window in front.
TEST_P(OndrelSurfaceMenus, AreDarkInTheDarkThemeWhileAnotherProgramHasTheKeyboard)
{
    const MenuOwner &owner = GetParam();
    ASSERT_TRUE(writeDefault(QStringLiteral("themeMode"), QStringLiteral("-string"), QStringLiteral("dark")));
    if (owner.glance) {
        ASSERT_TRUE(writeDefault(QStringLiteral("FKTestPomodoroControl"), QStringLiteral("-bool"), QStringLiteral("true")));
        QFile::remove(snapshotPath(QStringLiteral("pomodoro")));
    }
    QMap<QString, QString> environment;
    if (owner.notch)
        environment.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32"));
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, environment, {}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid)) << windows().describeAll().toStdString();
    if (owner.glance)
        ASSERT_TRUE(startFocusTimer()) << "the focus timer did not start";

    const QRect screen = desktop().monitorGeometries().first();
    const auto surface = windows().waitForWindow(
        [&](const WindowInfo &w) {
            if (w.pid != pid || !w.isViewable)
                return false;
            if (owner.notch)
                return w.geometry.top() <= screen.top() + 4 && std::abs(w.geometry.center().x() - screen.center().x()) <= 2
                    && w.geometry.height() < 100;
            // The glance's pill stands 16 points in from the edge; the tab is flush with it.
            if (owner.glance)
                return w.geometry.height() == 40 && w.geometry.width() > 96
                    && w.geometry.x() + w.geometry.width() == screen.right() + 1 - 16;
            return w.geometry.size() == QSize(26, 92) && w.geometry.right() == screen.right();
        },
        deadline);
    ASSERT_TRUE(surface) << windows().describeAll().toStdString();

    // Another program in front, with the keyboard.
    const std::unique_ptr<SpawnedProgram> other =
        desktop().startProgram(QStringLiteral(ONDREL_E2E_FIXTURE_APP), {QStringLiteral("--window")}, QStringLiteral("other"));
    ASSERT_TRUE(other);
    const pid_t otherPid = other->pid();
    const auto otherWindow = windows().waitForWindow(
        [otherPid](const WindowInfo &w) { return w.pid == otherPid && w.isViewable && w.isManaged; }, deadline);
    ASSERT_TRUE(otherWindow) << windows().describeAll().toStdString();
    input().clickAt(otherWindow->geometry.center());
    ASSERT_TRUE(windows().waitForInputFocus(*otherWindow, deadline)) << "the other program did not take the keyboard";

    input().clickAt(surface->geometry.center(), DesktopInput::Button::Right);
    const std::optional<WindowInfo> menu = windows().waitForPopupMenu(pid, deadline);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    ASSERT_TRUE(windows().waitUntilStill(menu->geometry, deadline));
    saveScreenshot(QStringLiteral("dark-menu-") + QString::fromLatin1(owner.name));
    const int lightness = meanLightness(windows().grab(menu->geometry));
    EXPECT_LT(lightness, 90) << "the menu is drawn light (" << lightness << ") in the dark theme";
    input().pressChord(QStringLiteral("Escape"));
}

INSTANTIATE_TEST_SUITE_P(Owners, OndrelSurfaceMenus,
                         ::testing::Values(MenuOwner{"notch", true, false}, MenuOwner{"edgeTab", false, false},
                                           MenuOwner{"glance", false, true}),
                         [](const ::testing::TestParamInfo<MenuOwner> &info) { return std::string(info.param.name); });

} // namespace ferrick::e2e
