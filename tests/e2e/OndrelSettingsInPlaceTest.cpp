// Settings pages that change in place, as a keyboard or screen-reader user
// meets them: Space on a switch of the Modules page leaves the focus on that
// switch (a second Space turns it back); Space on a shortcut chip starts
// listening on that chip, which keeps the focus and is named "Listening for a
// new …"; a screen reader's default action on a Style tile (a push button)
// chooses that style and leaves one tile selected; and on a laptop's
// 1366×768 screen the Appearance page keeps every tile, segment and swatch
// inside the panel.
#include "AccessibleCase.h"
#include "PrivateDesktopTest.h"
#include "SettingsPageDriver.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
/// AT-SPI's "checked" state: a switch that is on.
constexpr int checkedState = 4;

class OndrelSettingsInPlace : public AccessibleCase<PrivateDesktopTest>
{
protected:
    /// Starts Ondrel with a simulated notch, opens the panel with a click on
    /// the notch and the settings page with the gear, and walks the sidebar
    /// down `downs` sections. Returns the panel's area.
    std::optional<QRect> openSection(int downs, const QString &screenshot)
    {
        OndrelProcess &ondrel = startOndrel(
            {{QStringLiteral("--gate-no-banner")}, {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
        if (!ondrel.isStarted() || !waitForLaunched(ondrel.pid()))
            return std::nullopt;
        m_pid = ondrel.pid();
        const pid_t pid = m_pid;
        const auto notch = windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
        if (!notch)
            return std::nullopt;
        input().clickAt(notch->geometry.center());
        const auto panel = windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
        if (!panel)
            return std::nullopt;
        const std::optional<QRect> area = openSettingsPage(windows(), input(), *panel, deadline);
        if (!area)
            return std::nullopt;
        for (int i = 0; i < downs; ++i) {
            const QImage before = windows().grab(*area);
            if (!input().pressChord(QStringLiteral("Down"))
                || !windows().waitUntil([&] { return differingPixels(windows().grab(*area), before) > 500; }, deadline))
                return std::nullopt;
        }
        if (!waitUntilStill(*area))
            return std::nullopt;
        saveScreenshot(screenshot);
        return area;
    }

    /// The spoken name of the object that has the keyboard focus ("" when none is found).
    QString focusedName()
    {
        AccessibleTree &objects = tree(m_pid);
        const auto focused = objects.find(QString(), [&](const AccessibleRef &ref) {
            return objects.hasState(ref, AccessibleTree::focusedState);
        });
        return focused ? objects.name(*focused) : QString();
    }

    /// A stored setting's value as the defaults file keeps it (its one member), as compact JSON.
    QString stored(const QString &key)
    {
        QFile file(desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject entry = QJsonDocument::fromJson(file.readAll()).object().value(key).toObject();
        return QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact));
    }

    pid_t m_pid = 0;
};

} // namespace

TEST_F(OndrelSettingsInPlace, ASwitchTurnedWithSpaceOnModulesKeepsTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    ASSERT_TRUE(openSection(1, QStringLiteral("modules"))) << windows().describeAll().toStdString();
    AccessibleTree &objects = tree(m_pid);
    ASSERT_TRUE(objects.waitForNamed(QStringLiteral("Media"), deadline, [&](const AccessibleRef &ref) {
        return objects.actionNames(ref).contains(QStringLiteral("Toggle"))
            && objects.hasState(ref, AccessibleTree::showingState);
    }));

    // Tab from the sidebar until the Media switch has the focus, as a person would.
    for (int i = 0; i < 30 && focusedName() != QStringLiteral("Media"); ++i)
        ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
    ASSERT_EQ(focusedName(), QStringLiteral("Media"));
    const auto mediaIsOn = [&] {
        // The switch (its action is Toggle), not the strip's Media tab.
        const auto media = objects.find(QStringLiteral("Media"), [&](const AccessibleRef &ref) {
            return objects.name(ref) == QStringLiteral("Media")
                && objects.actionNames(ref).contains(QStringLiteral("Toggle"))
                && objects.hasState(ref, AccessibleTree::showingState);
        });
        return media && objects.hasState(*media, checkedState);
    };
    ASSERT_TRUE(mediaIsOn());

    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    ASSERT_TRUE(windows().waitUntil([&] { return stored(QStringLiteral("ferrick.modules.off")).contains("media"); },
                                    deadline))
        << "Space did not turn Media off";
    ASSERT_TRUE(windows().waitUntil([&] { return !mediaIsOn(); }, deadline));
    saveScreenshot(QStringLiteral("modules-media-off"));
    EXPECT_EQ(focusedName(), QStringLiteral("Media")) << "the focus left the switch that was turned";

    // The person's next Space turns the same switch back on.
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    EXPECT_TRUE(windows().waitUntil([&] { return !stored(QStringLiteral("ferrick.modules.off")).contains("media"); },
                                    deadline))
        << "the second Space went elsewhere";
    EXPECT_TRUE(windows().waitUntil([&] { return mediaIsOn(); }, deadline));
    EXPECT_EQ(focusedName(), QStringLiteral("Media"));
}

TEST_F(OndrelSettingsInPlace, AScreenReadersDefaultActionOnAStyleTileChoosesThatStyle)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    ASSERT_TRUE(openSection(6, QStringLiteral("appearance"))) << windows().describeAll().toStdString();
    AccessibleTree &objects = tree(m_pid);
    const QStringList styles{QStringLiteral("Ondrel style"), QStringLiteral("Manual style"),
                             QStringLiteral("Painted style"), QStringLiteral("Sarang style"),
                             QStringLiteral("Hardware style")};
    const auto tile = [&](const QString &name) {
        return objects.waitForNamed(name, deadline, [&](const AccessibleRef &ref) {
            return objects.hasState(ref, AccessibleTree::showingState) && objects.isPressable(ref);
        });
    };
    const auto selectedTiles = [&] {
        QStringList selected;
        for (const QString &name : styles) {
            const auto ref = tile(name);
            if (ref && objects.hasState(*ref, AccessibleTree::selectedState))
                selected << name;
        }
        return selected;
    };
    EXPECT_EQ(selectedTiles(), QStringList{QStringLiteral("Ondrel style")}) << "the chosen style is not the one selected";
    // Every tile is a button to a screen reader, not a panel.
    for (const QString &name : styles + QStringList{QStringLiteral("Nordic"), QStringLiteral("Glacier")}) {
        const auto ref = objects.waitForNamed(name, deadline, [&](const AccessibleRef &ref) {
            return objects.hasState(ref, AccessibleTree::showingState) && objects.isPressable(ref);
        });
        ASSERT_TRUE(ref) << name.toStdString();
        EXPECT_EQ(objects.roleName(*ref), QStringLiteral("push button")) << name.toStdString();
    }

    const auto sarang = tile(QStringLiteral("Sarang style"));
    ASSERT_TRUE(sarang);
    const QStringList actions = objects.actionNames(*sarang);
    ASSERT_FALSE(actions.isEmpty());
    // What a screen reader runs when the person activates the element: its first action.
    ASSERT_TRUE(objects.doAction(*sarang, actions.first())) << actions.join(u',').toStdString();
    EXPECT_TRUE(windows().waitUntil([&] { return stored(QStringLiteral("style")).contains("sarang"); }, deadline))
        << "the action (" << actions.first().toStdString() << ") did not choose the style";
    EXPECT_TRUE(windows().waitUntil([&] { return selectedTiles() == QStringList{QStringLiteral("Sarang style")}; },
                                    deadline))
        << selectedTiles().join(u',').toStdString();
    saveScreenshot(QStringLiteral("appearance-sarang"));
}

TEST_F(OndrelSettingsInPlace, SpaceOnAShortcutChipListensOnTheSameChip)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    ASSERT_TRUE(openSection(2, QStringLiteral("shortcuts"))) << windows().describeAll().toStdString();
    AccessibleTree &objects = tree(m_pid);
    const QString chipPrefix = QStringLiteral("Notes shortcut: ");
    ASSERT_TRUE(objects.find(QString(), [&](const AccessibleRef &ref) {
        return objects.name(ref).startsWith(chipPrefix);
    }));
    // Tab from the sidebar to the Notes recorder's chip, as a person would.
    for (int i = 0; i < 30 && !focusedName().startsWith(chipPrefix); ++i)
        ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
    ASSERT_TRUE(focusedName().startsWith(chipPrefix)) << focusedName().toStdString();

    // Space: the same chip listens, keeps the focus, and says so.
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    EXPECT_TRUE(windows().waitUntil(
        [&] { return focusedName() == QStringLiteral("Listening for a new notes shortcut"); }, deadline))
        << "the focus is on \"" << focusedName().toStdString() << "\"";
    saveScreenshot(QStringLiteral("shortcuts-listening"));

    // Escape ends listening and leaves the focus on the chip.
    ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
    EXPECT_TRUE(windows().waitUntil([&] { return focusedName().startsWith(chipPrefix); }, deadline))
        << "the focus is on \"" << focusedName().toStdString() << "\"";
}

/// A laptop's screen.
class OndrelSettingsOnALaptopScreen : public OndrelSettingsInPlace
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.monitorSize = QSize(1366, 768);
        return options;
    }
};

TEST_F(OndrelSettingsOnALaptopScreen, TheAppearancePageIsWholeInsideThePanel)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    const std::optional<QRect> area = openSection(6, QStringLiteral("appearance-1366"));
    ASSERT_TRUE(area) << windows().describeAll().toStdString();
    AccessibleTree &objects = tree(m_pid);
    const QStringList names{QStringLiteral("Ondrel style"), QStringLiteral("Manual style"), QStringLiteral("Painted style"),
                            QStringLiteral("Sarang style"), QStringLiteral("Hardware style"), QStringLiteral("Ondrel"),
                            QStringLiteral("Seal"),         QStringLiteral("Nordic"),       QStringLiteral("Cypress"),
                            QStringLiteral("Glacier"),      QStringLiteral("Auto"),         QStringLiteral("Light"),
                            QStringLiteral("Dark"),         QStringLiteral("Theme"),        QStringLiteral("System"),
                            QStringLiteral("Custom color")};
    // The page shows up to its scroll bar (what lies beyond is cut), or, while
    // it needs none, up to the panel's edge less its rounded corner's inset.
    int right = area->right() - 8;
    objects.find(QString(), [&](const AccessibleRef &ref) {
        if (objects.roleName(ref) != u"scroll bar" || !objects.hasState(ref, AccessibleTree::showingState))
            return false;
        const std::optional<QRect> bar = objects.extents(ref);
        if (!bar || !area->contains(*bar) || bar->height() <= bar->width())
            return false;
        right = bar->left() - 1;
        return true;
    });
    // The page begins right of the sidebar (whose rows are named "… settings").
    const auto sidebarRow = objects.waitForNamed(QStringLiteral("Appearance settings"), deadline);
    ASSERT_TRUE(sidebarRow);
    const std::optional<QRect> sidebar = objects.extents(*sidebarRow);
    ASSERT_TRUE(sidebar);
    std::optional<QRect> dark;
    std::optional<QRect> light;
    for (const QString &name : names) {
        // On the page (the sidebar's and the strip's buttons lie left of it and above it); the
        // page scrolls, so a control may lie below the panel's bottom.
        const auto control = objects.waitForNamed(name, deadline, [&](const AccessibleRef &ref) {
            const std::optional<QRect> place = objects.extents(ref);
            return objects.isPressable(ref) && objects.hasState(ref, AccessibleTree::showingState) && place
                && place->left() > sidebar->right() && place->top() > area->top() + ONDREL_E2E_GEAR_FROM_TOP + 20;
        });
        ASSERT_TRUE(control) << name.toStdString() << " is not on the page";
        const std::optional<QRect> place = objects.extents(*control);
        ASSERT_TRUE(place);
        EXPECT_LE(place->right(), right) << name.toStdString() << " runs past the panel's edge (x " << place->right()
                                         << ", the page shows up to " << right << ")";
        if (name == QStringLiteral("Dark"))
            dark = place;
        if (name == QStringLiteral("Light"))
            light = place;
    }
    // The mode's segments are whole: "Dark" as wide as its text needs, not cut to "Da…".
    ASSERT_TRUE(dark && light);
    EXPECT_GE(dark->width(), light->width() - 2) << "the Dark segment is squeezed";

    // The custom swatch is within reach, and so is the field it brings.
    const auto custom = objects.waitForNamed(QStringLiteral("Custom color"), deadline,
                                             [&](const AccessibleRef &ref) { return objects.isPressable(ref); });
    ASSERT_TRUE(custom);
    ASSERT_TRUE(objects.doAction(*custom, objects.actionNames(*custom).value(0)));
    const auto field = objects.waitForNamed(QStringLiteral("Custom accent hex"), deadline);
    ASSERT_TRUE(field) << "choosing the custom swatch brought no field";
    const std::optional<QRect> fieldPlace = objects.extents(*field);
    ASSERT_TRUE(fieldPlace);
    EXPECT_LE(fieldPlace->right(), right) << "the hex field runs past the page";
    // Scrolled to its end over the bar, the page shows its last rows whole.
    input().moveTo(QPoint(right + 4, area->center().y()));
    for (int step = 0; step < 30; ++step) {
        const QImage before = windows().grab(*area);
        ASSERT_TRUE(input().click(DesktopInput::Button::WheelDown));
        ASSERT_TRUE(waitUntilStill(*area));
        if (differingPixels(windows().grab(*area), before) == 0)
            break;
    }
    saveScreenshot(QStringLiteral("appearance-1366-end"));
}

} // namespace ferrick::e2e
