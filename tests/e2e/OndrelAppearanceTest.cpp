// What the toolkit draws in Ondrel's panels follows the theme's light or dark
// appearance as a person sees it: a right-click on the clipboard panel's
// search field opens its editing menu dark over the dark hub, and light once
// a light mode is chosen in Settings, without a restart.
#include "AccessibleCase.h"
#include "ImageLightness.h"
#include "PrivateDesktopTest.h"
#include "SettingsPageDriver.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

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

} // namespace ferrick::e2e
