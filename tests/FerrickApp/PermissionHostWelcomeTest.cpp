/*
 * Drives a real PermissionHostWindow through the welcome: when it shows, which step it opens at,
 * what a dismissal or completion stores, and where and at what level the window stands. Tests set
 * state in the onboarding store, the relaunch flag or the checker, call render() to make the
 * window follow it, and then press the view's primary(), back() and escape(). The welcome's inputs
 * must have been given through giveWelcome() before a render can show it.
 */
#include "FerrickApp/permissions/PermissionHostWindow.h"

#include "FerrickDesign/AccentStore.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickPermissions/InMemoryPrePromptLog.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "FerrickPermissions/Seams.h"
#include "FerrickPermissions/UserDefaultsOnboardingStore.h"
#include "FerrickPermissions/UserDefaultsWelcomeRelaunchFlag.h"
#include "FerrickWelcome/WelcomeFlow.h"
#include "FerrickWelcomeViews/WelcomeView.h"
#include "Platform/fake/FakeScreenService.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <map>

using namespace ferrick;
using namespace ferrick::app;
using permissions::PermissionKind;
using permissions::PermissionState;

namespace {

// Answers from a map that a test may change at any time; a kind with no entry counts as
// NotDetermined, so a fresh fixture has no grants.
class MapChecker final : public permissions::PermissionChecking
{
public:
    PermissionState state(PermissionKind kind) const override
    {
        const auto found = states.find(kind);
        return found == states.end() ? PermissionState::NotDetermined : found->second;
    }
    std::map<PermissionKind, PermissionState> states;
};

// Drops the completion without calling it, so a request stays unanswered and no system prompt can
// alter a test.
class SilentRequester final : public permissions::PermissionRequesting
{
public:
    void request(PermissionKind, Completion) override {}
};

/// A host window over a coordinator with the welcome's real stores.
class PermissionHostWelcomeTest : public ::testing::Test
{
protected:
    platform::MemoryDefaultsStore defaults;
    MapChecker checker;
    SilentRequester requester;
    permissions::UserDefaultsOnboardingStore onboarding{defaults};
    permissions::UserDefaultsWelcomeRelaunchFlag relaunchFlag{defaults};
    permissions::InMemoryPrePromptLog prePrompts;
    permissions::PermissionCoordinator coordinator{checker, requester, onboarding, prePrompts, nullptr};
    design::AccentStore accent{defaults, true};
    hub::ModuleAvailabilityStore modules{defaults};
    std::unique_ptr<PermissionHostWindow> window;
    bool dockPreferenceStored = false;
    int dockTurnedOn = 0;
    /// (shown, stored step) at each report of a welcome change.
    std::vector<std::pair<bool, int>> changes;

    void SetUp() override
    {
        // Set before the window is built, so the window never works with a coordinator that lacks
        // the flag.
        coordinator.relaunchFlag = &relaunchFlag;
        window = std::make_unique<PermissionHostWindow>(coordinator, PermissionHostWindow::Actions{}, accent, nullptr);
    }

    // Supplies the welcome with real stores but inert setup work: requests never complete, no
    // model is installed, the poller does nothing and time stands at 0. Permission states still
    // come from the checker, so a test can change a grant midway. It does not render; the caller
    // does that.
    void giveWelcome(const platform::ScreenService *screens = nullptr)
    {
        PermissionHostWindow::Welcome welcome;
        welcome.moduleAvailability = &modules;
        welcome.setupHolder = std::make_shared<welcome::WelcomeSetupHolder>([this](std::vector<welcome::WelcomeSetupRow> rows) {
            welcome::WelcomeSetupModel::Inputs in;
            in.check = [this](PermissionKind kind) { return checker.state(kind); };
            in.request = [](PermissionKind, welcome::WelcomeSetupModel::Completion) {};
            in.isModelInstalled = [] { return false; };
            in.downloadModel = [] {};
            in.relaunch = [] {};
            in.poller = std::make_shared<welcome::InertWelcomePoller>();
            in.now = [] { return 0.0; };
            return welcome::WelcomeSetupModel::make(std::move(rows), std::move(in));
        });
        welcome.placeStore.emplace(defaults);
        welcome.screens = screens;
        welcome.dockPreferenceIsStored = [this] { return dockPreferenceStored; };
        welcome.turnDockPreviewsOn = [this] { ++dockTurnedOn; };
        welcome.reduceMotion = [] { return true; };
        // Reads window and store at the moment of the report, so the recorded pairs also prove
        // that the step is stored before the report is made.
        welcome.onWelcomeChanged = [this] { changes.emplace_back(window->showsWelcome(), onboarding.welcomeStep()); };
        window->setWelcome(std::move(welcome));
    }

    // processEvents() alone does not deliver deferred deletions outside a running event loop, so
    // they are sent explicitly. Repeating the pair lets a deletion queued while handling events in
    // one pass take effect in the next.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
};

TEST_F(PermissionHostWelcomeTest, NoWelcomeShowsBeforeTheShellGivesItsInputs)
{
    // The welcome is due from the start, so what keeps the window hidden below is the lack of
    // inputs alone.
    ASSERT_TRUE(coordinator.shouldShowWelcome());
    window->render();
    EXPECT_FALSE(window->showsWelcome());
    EXPECT_FALSE(window->isVisible());
    giveWelcome();
    window->render();
    EXPECT_TRUE(window->showsWelcome());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ondrel \u2014 Welcome"));
    ASSERT_NE(window->welcomeView(), nullptr);
    EXPECT_EQ(window->welcomeView()->currentStep(), 0);
}

TEST_F(PermissionHostWelcomeTest, StepsAreStoredAndDoneCompletesTheWelcome)
{
    giveWelcome();
    window->render();
    window->welcomeView()->primary();
    EXPECT_EQ(onboarding.welcomeStep(), 3);
    // The limit of 20 presses ends the loop if the window never closes; the visibility check that
    // follows then fails instead of the test hanging.
    for (int i = 0; i < 20 && window->isVisible(); ++i)
        window->welcomeView()->primary();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(onboarding.hasCompletedWelcome());
    // Completion resets the stored step to 0, unlike a dismissal, which keeps it.
    EXPECT_EQ(onboarding.welcomeStep(), 0);
    settle();
    window->render();
    EXPECT_FALSE(window->showsWelcome());
}

TEST_F(PermissionHostWelcomeTest, ReportsWhenTheWelcomeShowsChangesStepAndLeaves)
{
    giveWelcome();
    onboarding.setWelcomeStep(7);
    window->render();
    window->welcomeView()->primary();
    window->welcomeView()->escape();
    // Showing reports step 7, the primary button stores and reports 8, and escape reports hidden
    // with 8 still stored.
    EXPECT_EQ(changes, (std::vector<std::pair<bool, int>>{{true, 7}, {true, 8}, {false, 8}}));
}

TEST_F(PermissionHostWelcomeTest, TheCloseButtonAndEscapeCountADismissalAndKeepTheStep)
{
    giveWelcome();
    onboarding.setWelcomeStep(5);
    window->render();
    EXPECT_EQ(window->welcomeView()->currentStep(), 5);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(onboarding.welcomeDismissCount(), 1);
    EXPECT_EQ(onboarding.welcomeStep(), 5);
    // One dismissal does not retire the welcome: it shows again, so the escape can count as the
    // second.
    window->render();
    window->welcomeView()->escape();
    EXPECT_EQ(onboarding.welcomeDismissCount(), 2);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(PermissionHostWelcomeTest, AfterARelaunchForAGrantTheWelcomeOpensAtSetup)
{
    giveWelcome();
    relaunchFlag.setRelaunchForGrant(true);
    window->render();
    // The flag outranks the stored step, which is still 0 here, and is used up by this render.
    // Were it left set, the later render could throw the person back from step 5 to 4.
    EXPECT_EQ(window->welcomeView()->currentStep(), 4);
    EXPECT_FALSE(relaunchFlag.relaunchForGrant());
    window->welcomeView()->primary();
    window->render(); // a later render keeps the page
    EXPECT_EQ(window->welcomeView()->currentStep(), 5);
}

TEST_F(PermissionHostWelcomeTest, DockPreviewsTurnOnOnceWhenThePersonNeverChose)
{
    giveWelcome();
    onboarding.setWelcomeStep(3);
    window->render();
    window->welcomeView()->primary(); // to setup
    window->welcomeView()->primary(); // to the hub probe
    EXPECT_EQ(dockTurnedOn, 1);
    window->welcomeView()->back();
    window->welcomeView()->back(); // the modules page again
    modules.setEnabled(hub::HubModule::Previews, false);
    modules.setEnabled(hub::HubModule::Previews, true);
    window->welcomeView()->primary();
    // dockPreferenceStored is still false here, so the stored choice is not what holds the count
    // at 1: the welcome remembers having turned previews on, even after the module went off and on
    // again.
    EXPECT_EQ(dockTurnedOn, 1); // switched on already during this showing
}

TEST_F(PermissionHostWelcomeTest, AStoredDockPreviewsChoiceIsNeverOverridden)
{
    dockPreferenceStored = true;
    giveWelcome();
    onboarding.setWelcomeStep(3);
    window->render();
    window->welcomeView()->primary();
    EXPECT_EQ(dockTurnedOn, 0);
}

TEST_F(PermissionHostWelcomeTest, ShowTheWelcomeAgainStartsOverFromTheIntroduction)
{
    giveWelcome();
    onboarding.setHasCompletedWelcome(true);
    onboarding.setWelcomeStep(7);
    window->render();
    EXPECT_FALSE(window->showsWelcome());
    // Shows the window by itself, with no render() in between, and clears both the completed mark
    // and the stored step 7.
    window->showWelcomeAgain();
    EXPECT_TRUE(window->showsWelcome());
    EXPECT_EQ(window->welcomeView()->currentStep(), 0);
    EXPECT_FALSE(onboarding.hasCompletedWelcome());
}

/// Whether the window manager is asked to keep the window above ordinary ones.
bool keptAbove(const QWidget &window)
{
    // A widget has no window handle until its native window is created, so before the first
    // showing the flags are read from the widget itself.
    return window.windowHandle() ? window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)
                                 : window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

TEST_F(PermissionHostWelcomeTest, TheWindowIsKeptAboveOthersAtTheWelcomeOrTheExplanationLevel)
{
    giveWelcome();
    EXPECT_EQ(window->level(), 3);
    EXPECT_TRUE(keptAbove(*window));
    onboarding.setWelcomeStep(5);
    window->render();
    ASSERT_TRUE(window->showsWelcome());
    EXPECT_EQ(window->level(), 3);
    EXPECT_TRUE(keptAbove(*window));

    // Put away twice, it is no longer due: the explanation of a later request
    // shows one level above the hub.
    window->welcomeView()->escape();
    // Shows the welcome again so that the second escape has something to dismiss; two dismissals
    // make it no longer due.
    window->render();
    window->welcomeView()->escape();
    ASSERT_FALSE(coordinator.shouldShowWelcome());
    coordinator.requestIfNeeded(PermissionKind::Microphone);
    window->render();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->level(), 28);
    EXPECT_TRUE(keptAbove(*window));
    // Takes the explanation away first, so the level 28 read below belongs to the welcome. The
    // relaunch flag makes that due again in spite of the two dismissals.
    coordinator.dismissSurface();
    window->render();

    // Due only for a restart made for a grant: that showing is at the explanation level.
    relaunchFlag.setRelaunchForGrant(true);
    window->render();
    EXPECT_TRUE(window->showsWelcome());
    EXPECT_EQ(window->level(), 28);
    EXPECT_TRUE(keptAbove(*window));
}

TEST_F(PermissionHostWelcomeTest, OnATryItPageItStandsInTheCornerOfTheRoomTheScreenServiceLeaves)
{
    // The screen with a dock along its bottom that reserves no room: the
    // service leaves 60 points out at the bottom, the desktop's work area does not.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    platform::FakeScreenService screens;
    screens.setScreens(
        {platform::FakeScreenService::makeScreen(1, {{0, 0}, {double(screen.width()), double(screen.height())}})});
    // The room's vertical axis runs upward from the bottom edge: starting at 60 with a height 60
    // less than the screen leaves out the lowest strip and still reaches the top.
    screens.setRoomForWindows(1, {{0, 60}, {double(screen.width()), double(screen.height() - 60)}});
    giveWelcome(&screens);
    onboarding.setWelcomeStep(5);
    window->render();
    ASSERT_TRUE(window->showsWelcome());
    const QRect frame = window->frameGeometry();
    EXPECT_EQ(screen.right() - frame.right(), 20);
    // On a screen 600 high, bottom() is 599 and the frame must end at 519: 60 for the dock plus
    // the 20 margin. QRect's bottom() is the last row inside, but both sides use it, so the
    // difference is exact.
    EXPECT_EQ(screen.bottom() - frame.bottom(), 60 + 20) << "clear of the dock";
}

TEST_F(PermissionHostWelcomeTest, TheWelcomesOwnGrantReadsDoNotBuildItAnew)
{
    giveWelcome();
    window->render();
    welcome::WelcomeView *first = window->welcomeView();
    checker.states[PermissionKind::Microphone] = PermissionState::Granted;
    coordinator.refreshSnapshot();
    // Lets queued rebuilds and deletions run before the pointers are compared; an earlier
    // comparison could miss a replacement still to come.
    settle();
    EXPECT_EQ(window->welcomeView(), first);
}

} // namespace
