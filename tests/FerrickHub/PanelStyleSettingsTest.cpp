#include "FerrickHub/PanelStyleSettings.h"
#include "FerrickHub/PanelStyleSettingsRow.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace ferrick::hub {
namespace {

class PanelStyleSettingsTest : public ::testing::Test
{
protected:
    std::unique_ptr<PanelStyleSettings> make(bool launchNotch, core::HubSurfaceID launched)
    {
        PanelStyleSettings::Collaborators c;
        c.readPreference = [this] { return preference; };
        c.writePreference = [this](HubSurfacePreference p) {
            preference = p;
            ++writes;
        };
        c.screenHasNotchNow = [this] { return notchNow; };
        c.relaunch = [this] {
            ++relaunches;
            return relaunchSucceeds;
        };
        c.terminate = [this] { ++terminations; };
        return std::make_unique<PanelStyleSettings>(c, launchNotch, launched, queue);
    }

    HubSurfacePreference preference = HubSurfacePreference::Auto;
    bool notchNow = true;
    bool relaunchSucceeds = true;
    int writes = 0, relaunches = 0, terminations = 0, failures = 0;
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
};

TEST_F(PanelStyleSettingsTest, AChoiceEqualToTheHardwareDefaultStaysAuto)
{
    struct Row {
        bool notch;
        PanelStyle chosen;
        HubSurfacePreference stored;
    };
    for (const Row &row : {Row{true, PanelStyle::Notch, HubSurfacePreference::Auto},
                           Row{true, PanelStyle::Bubble, HubSurfacePreference::ForceBubble},
                           Row{false, PanelStyle::Bubble, HubSurfacePreference::Auto},
                           Row{false, PanelStyle::Notch, HubSurfacePreference::ForceNotch}}) {
        auto settings = make(row.notch, row.notch ? core::HubSurfaceID::Notch : core::HubSurfaceID::FloatingIsland);
        settings->select(row.chosen);
        EXPECT_EQ(preference, row.stored);
        EXPECT_EQ(settings->needsRestart(), row.chosen != (row.notch ? PanelStyle::Notch : PanelStyle::Bubble));
    }
}

TEST_F(PanelStyleSettingsTest, RestartPinsTheChoiceWhenTheDisplayChanged)
{
    preference = HubSurfacePreference::ForceBubble;
    auto settings = make(true, core::HubSurfaceID::FloatingIsland);
    settings->select(PanelStyle::Notch);
    EXPECT_EQ(preference, HubSurfacePreference::Auto);
    notchNow = false;
    settings->restartNow([this] { ++failures; });
    EXPECT_EQ(preference, HubSurfacePreference::ForceNotch);
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(settings->restartState(), PanelStyleSettings::RestartState::Restarting);
    settings->restartNow();
    EXPECT_EQ(relaunches, 1) << "a second restart while one is under way does nothing";

    queue.advance(12);
    EXPECT_EQ(settings->restartState(), PanelStyleSettings::RestartState::Failed)
        << "still alive after the survival timeout";
    EXPECT_EQ(failures, 1);
}

TEST_F(PanelStyleSettingsTest, AFailedRelaunchShowsAnErrorUntilTheNextChoice)
{
    relaunchSucceeds = false;
    auto settings = make(true, core::HubSurfaceID::Notch);
    PanelStyleSettingsRow row(*settings);
    EXPECT_EQ(row.caption(), PanelStyleSettingsRow::idleCaption);
    settings->select(PanelStyle::Bubble);
    EXPECT_EQ(row.caption(), "Restart Ondrel to switch.");
    settings->restartNow();
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(row.caption(), "Couldn't restart. Quit Ondrel and open it again.");
    EXPECT_TRUE(row.captionIsError());
    settings->select(PanelStyle::Bubble);
    EXPECT_EQ(settings->restartState(), PanelStyleSettings::RestartState::Idle);
    EXPECT_EQ(PanelStyleMenuPrompt::message(PanelStyle::Bubble), "Switch to Bubble?");
}

} // namespace
} // namespace ferrick::hub
