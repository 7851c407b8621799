/*
 * Builds the General settings page over an in-memory store and checks the two calendar rows that
 * CalendarAssembly adds to it, along with the menu-bar icon's row. The preferences and the other
 * settings share one store; the view carries pointers to the settings and a callback that makes
 * the calendar rows. The first test follows a switch from the stored value to the row and back,
 * the second compares titles and captions for the places a status menu can be. The settings have
 * to exist before the page is built and must outlive it.
 */
#include "FerrickApp/calendar/CalendarAssembly.h"
#include "FerrickCalendar/CalendarPreferences.h"
#include "FerrickCore/MenuBarIconSettings.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSwitch.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickHub/FullScreenVisibilitySettings.h"
#include "FerrickHub/HubOpenSettings.h"
#include "FerrickSettings/GeneralSettingsSection.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "BuildTree.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

/// The General page with its calendar rows, as wide as the settings page.
TEST(CalendarSettingsRowsTest, BothSwitchesShowTheirPreferenceAndWriteIt)
{
    design::DSFontRegistry::registerBundled();
    platform::MemoryDefaultsStore defaults;
    calendar::CalendarSwitchPreference indicator(defaults, calendar::CalendarSwitchPreference::meetingIndicatorKey);
    calendar::CalendarSwitchPreference callMode(defaults, calendar::CalendarSwitchPreference::callModeKey);
    // One preference is on and the other left at its default, off, so a row wired to the wrong key
    // shows up below.
    indicator.setEnabled(true);
    // Its number does not matter; the pointer's life stands for the calendar's. The rows must not
    // share ownership of it, or the reset below would not stop them from writing.
    auto alive = std::make_shared<int>(0);

    hub::HubOpenSettings open(defaults);
    hub::FullScreenVisibilitySettings fullScreen(defaults);
    core::MenuBarIconSettings menuBarIcon(defaults);
    settings::SettingsView view;
    view.hubOpenSettings = &open;
    view.fullScreenVisibility = &fullScreen;
    view.menuBarIconSettings = &menuBarIcon;
    view.calendarRows = [&] { return CalendarAssembly::settingsRows(indicator, callMode, alive); };

    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(new settings::GeneralSettingsSection(view));
    layout->addStretch();
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, design::DesignScope::environment(&host).themeColor(design::DSColor::bg));
    host.setPalette(palette);
    host.resize(460, 520);
    host.show();
    QApplication::processEvents();

    auto *meeting = host.findChild<design::DSSettingsToggleRow *>(QStringLiteral("meetingIndicatorSwitch"));
    auto *call = host.findChild<design::DSSettingsToggleRow *>(QStringLiteral("callModeSwitch"));
    ASSERT_TRUE(meeting && call);
    EXPECT_TRUE(meeting->isOn());
    EXPECT_FALSE(call->isOn());
    const QString dir = buildtree::binaryDir() + QStringLiteral("/focus-renders");
    QDir().mkpath(dir);
    // The page down to the row after the calendar's.
    const int below = call->mapTo(&host, QPoint(0, call->height())).y() + 60;
    // The crop ends 60 pixels below the call row's lower edge, measured in the host's coordinates:
    // an edge at y = 300 gives an image 360 high.
    ASSERT_TRUE(host.grab(QRect(0, 0, host.width(), below)).toImage().save(dir + QStringLiteral("/general-calendar-rows.png")));

    // The signal is sent by hand after the switch is set, so the write does not depend on setOn()
    // reporting the change.
    call->setOn(true);
    Q_EMIT call->toggled(true);
    EXPECT_TRUE(callMode.isEnabled());
    // Looks past the preference object at the store itself; a key that was not written counts as
    // false and fails.
    EXPECT_TRUE(defaults.boolValue(calendar::CalendarSwitchPreference::callModeKey).value_or(false));
    alive.reset();
    Q_EMIT meeting->toggled(false);
    EXPECT_TRUE(indicator.isEnabled()) << "a row outliving the calendar writes nothing";
}

// Where no tray shows the status icon, its meeting dot shows nowhere: the
// indicator's caption names no menu bar there. The menu-bar icon's switch says
// the desktop shows no tray icons and where the status menu is instead.
TEST(CalendarSettingsRowsTest, WithoutATrayNeitherRowNamesAMenuBar)
{
    platform::MemoryDefaultsStore defaults;
    calendar::CalendarSwitchPreference indicator(defaults, calendar::CalendarSwitchPreference::meetingIndicatorKey);
    calendar::CalendarSwitchPreference callMode(defaults, calendar::CalendarSwitchPreference::callModeKey);
    auto alive = std::make_shared<int>(0);
    // withoutTray is what the view is told; iconRow and iconCaption are what the page must then
    // show. An empty iconCaption requires that there is no caption, not a blank one.
    struct Case {
        StatusMenuPlace place;
        std::optional<QString> withoutTray;
        QString iconRow;
        std::optional<QString> iconCaption;
    };
    const Case cases[] = {
        {StatusMenuPlace::Tray, std::nullopt, QStringLiteral("Show menu bar icon"), std::nullopt},
        {StatusMenuPlace::Notch, QStringLiteral("right-click the notch"), QStringLiteral("Show tray icon"),
         QStringLiteral("This desktop shows no tray icons. For the status menu, right-click the notch.")},
        {StatusMenuPlace::EdgeTab, QStringLiteral("right-click the edge tab"), QStringLiteral("Show tray icon"),
         QStringLiteral("This desktop shows no tray icons. For the status menu, right-click the edge tab.")},
        {StatusMenuPlace::RoundButton, QStringLiteral("right-click the round button"),
         QStringLiteral("Show tray icon"),
         QStringLiteral("This desktop shows no tray icons. For the status menu, right-click the round button.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(statusMenuDirections(c.place).toStdString());
        // The settings and the page are made anew for each case over the same store. Nothing is
        // toggled in the loop, so the cases differ in place and directions alone.
        hub::HubOpenSettings open(defaults);
        hub::FullScreenVisibilitySettings fullScreen(defaults);
        core::MenuBarIconSettings menuBarIcon(defaults);
        settings::SettingsView view;
        view.hubOpenSettings = &open;
        view.fullScreenVisibility = &fullScreen;
        view.menuBarIconSettings = &menuBarIcon;
        view.statusMenuWithoutTray = [&c] { return c.withoutTray; };
        view.calendarRows = [&] { return CalendarAssembly::settingsRows(indicator, callMode, alive, c.place); };
        settings::GeneralSettingsSection page(view);

        auto *meeting = page.findChild<design::DSSettingsToggleRow *>(QStringLiteral("meetingIndicatorSwitch"));
        ASSERT_TRUE(meeting);
        const QString caption = meeting->row()->caption().value_or(QString());
        EXPECT_TRUE(caption.startsWith(QStringLiteral("A meeting with a join link shows its title")));
        // Compares two truths, so it works both ways: Tray must name the menu bar, and the three
        // other places must not.
        EXPECT_EQ(caption.contains(QStringLiteral("menu bar")), c.place == StatusMenuPlace::Tray) << caption.toStdString();

        design::DSSettingsToggleRow *icon = page.toggleRow(c.iconRow);
        ASSERT_TRUE(icon) << page.rowTitles().join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(icon->row()->caption(), c.iconCaption);
        const QStringList titles = page.rowTitles();
        // Finding the row under its new title is not enough: without a tray the old title must be
        // gone.
        EXPECT_EQ(titles.contains(QStringLiteral("Show menu bar icon")), c.place == StatusMenuPlace::Tray);
    }
}

} // namespace
} // namespace ferrick::app
