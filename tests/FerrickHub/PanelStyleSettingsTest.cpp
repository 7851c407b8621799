/*
 * Checks the choice between the notch and bubble panel styles, from the stored preference through
 * the restart that applies it to the settings row that shows it. The settings object reaches the
 * outside only through callbacks, which the fixture answers from plain fields and counts.
 * Selecting a style writes a preference and may make a restart necessary; restarting relaunches,
 * then terminates, and a timeout on the manual queue reports a process that is still alive. The
 * row tests move the fade by hand and send real key presses to check focus.
 */
#include "FerrickHub/PanelStyleSettings.h"
#include "FerrickHub/PanelStyleSettingsRow.h"

#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsRow.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace ferrick::hub {
namespace {

class PanelStyleSettingsTest : public ::testing::Test
{
protected:
    // The two arguments are fixed facts of the launch: whether the screen had a notch, and which
    // surface was started. The screen's present state comes separately from notchNow, so a test
    // can make the two disagree.
    std::unique_ptr<PanelStyleSettings> make(bool launchNotch, core::HubSurfaceID launched)
    {
        PanelStyleSettings::Collaborators c;
        c.readPreference = [this] { return preference; };
        c.writePreference = [this](HubSurfacePreference p) {
            preference = p;
            ++writes;
        };
        // Asked through a callback, so changing notchNow after construction is seen by the
        // existing object.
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
    // Takes the clock by reference to the fixture's member, so clock stays declared above it.
    platform::ManualMainQueue queue{clock};
};

TEST_F(PanelStyleSettingsTest, AChoiceEqualToTheHardwareDefaultStaysAuto)
{
    struct Row {
        bool notch;
        PanelStyle chosen;
        HubSurfacePreference stored;
    };
    // Picking what the hardware would give anyway stores Auto, and picking the other style stores
    // a forced value. With a notch, Notch gives Auto and Bubble gives ForceBubble; without one the
    // two swap.
    for (const Row &row : {Row{true, PanelStyle::Notch, HubSurfacePreference::Auto},
                           Row{true, PanelStyle::Bubble, HubSurfacePreference::ForceBubble},
                           Row{false, PanelStyle::Bubble, HubSurfacePreference::Auto},
                           Row{false, PanelStyle::Notch, HubSurfacePreference::ForceNotch}}) {
        auto settings = make(row.notch, row.notch ? core::HubSurfaceID::Notch : core::HubSurfaceID::FloatingIsland);
        settings->select(row.chosen);
        EXPECT_EQ(preference, row.stored);
        // Each case launches in the hardware's default style, so a restart is needed exactly when
        // the chosen style is the other one.
        EXPECT_EQ(settings->needsRestart(), row.chosen != (row.notch ? PanelStyle::Notch : PanelStyle::Bubble));
    }
}

TEST_F(PanelStyleSettingsTest, RestartPinsTheChoiceWhenTheDisplayChanged)
{
    preference = HubSurfacePreference::ForceBubble;
    // A bubble running on a notched screen because it was forced; going back to Notch therefore
    // stores Auto and still needs a restart.
    auto settings = make(true, core::HubSurfaceID::FloatingIsland);
    settings->select(PanelStyle::Notch);
    EXPECT_EQ(preference, HubSurfacePreference::Auto);
    // The notch disappears after the choice was stored. Auto would now lead to the bubble on the
    // next launch, so restarting must replace it with ForceNotch to keep what was chosen.
    notchNow = false;
    settings->restartNow([this] { ++failures; });
    EXPECT_EQ(preference, HubSurfacePreference::ForceNotch);
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(settings->restartState(), PanelStyleSettings::RestartState::Restarting);
    settings->restartNow();
    EXPECT_EQ(relaunches, 1) << "a second restart while one is under way does nothing";

    // Advances the manual clock far enough for the timeout to fire without waiting. The fake
    // terminate only counts, so the process is still there and the failure callback runs once.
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
    // Nothing may quit when the relaunch failed, or no running copy would be left.
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(row.caption(), "Couldn't restart. Quit Ondrel and open it again.");
    EXPECT_TRUE(row.captionIsError());
    // Choosing the same style again is enough to clear the error; the selection need not change.
    settings->select(PanelStyle::Bubble);
    EXPECT_EQ(settings->restartState(), PanelStyleSettings::RestartState::Idle);
    EXPECT_EQ(PanelStyleMenuPrompt::message(PanelStyle::Bubble), "Switch to Bubble?");
}

TEST_F(PanelStyleSettingsTest, TheRestartButtonFadesInAndOutAsARestartBecomesNeeded)
{
    auto settings = make(true, core::HubSurfaceID::Notch);
    PanelStyleSettingsRow row(*settings);
    // Shown because isVisible stays false for a child whose window is hidden, which would make the
    // visibility checks meaningless.
    row.show();
    QApplication::processEvents();
    design::DSBorderedButton *restart = row.restartButton();
    QVariantAnimation *fade = row.restartFade();
    EXPECT_FALSE(restart->isVisible()) << "no restart needed";
    EXPECT_TRUE(restart->hasAccentTint());
    // Kept to compare later: a choice must update these controls in place, not replace them.
    auto *segmented = row.row()->control()->findChild<design::DSSegmented *>();
    ASSERT_NE(segmented, nullptr);

    // In: eased out over its time, from nothing, the caption at once.
    settings->select(PanelStyle::Bubble);
    ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade->duration(), PanelStyleSettingsRow::restartFadeMs);
    EXPECT_EQ(row.row()->caption(), "Restart Ondrel to switch.");
    EXPECT_EQ(row.row()->control()->findChild<design::DSSegmented *>(), segmented) << "the same controls";
    EXPECT_EQ(segmented->selection(), int(PanelStyle::Bubble));
    // Setting the animation's time directly makes the opacity checks independent of real time.
    fade->setCurrentTime(0);
    EXPECT_EQ(row.restartOpacity(), 0.0);
    fade->setCurrentTime(PanelStyleSettingsRow::restartFadeMs / 2);
    EXPECT_GT(row.restartOpacity(), 0.5) << "ease-out: past half-way at half the time";
    EXPECT_LT(row.restartOpacity(), 1.0);
    EXPECT_TRUE(restart->isVisible());
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(restart->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), row.restartOpacity());
    fade->setCurrentTime(PanelStyleSettingsRow::restartFadeMs);
    EXPECT_EQ(row.restartOpacity(), 1.0);
    // The opacity effect exists only during the fade and must be gone once the button is fully
    // opaque.
    EXPECT_EQ(restart->graphicsEffect(), nullptr) << "a settled button draws straight into the row";
    EXPECT_TRUE(restart->isEnabled());

    // Back to the running style mid-fade: out from where it is, then gone.
    settings->select(PanelStyle::Notch);
    // A third of the way out the opacity lies strictly between 0 and 1, and the button must stay
    // visible until the end, while the caption has already changed back.
    fade->setCurrentTime(PanelStyleSettingsRow::restartFadeMs / 3);
    const double leaving = row.restartOpacity();
    EXPECT_GT(leaving, 0.0);
    EXPECT_LT(leaving, 1.0);
    EXPECT_TRUE(restart->isVisible()) << "still fading out";
    EXPECT_EQ(row.row()->caption(), PanelStyleSettingsRow::idleCaption);
    fade->setCurrentTime(PanelStyleSettingsRow::restartFadeMs);
    EXPECT_FALSE(restart->isVisible());

    // A restart under way: the button shows but cannot be pressed again.
    settings->select(PanelStyle::Bubble);
    fade->setCurrentTime(PanelStyleSettingsRow::restartFadeMs);
    settings->restartNow();
    EXPECT_EQ(row.row()->caption(), "Restarting…");
    EXPECT_TRUE(restart->isVisible());
    EXPECT_FALSE(restart->isEnabled());
}

// Space on a style from the keyboard changes the row around it, not the row:
// the pressed cell keeps the focus, and "Restart now", which comes before the
// cells as it stands before them, is the next stop back (Shift+Tab).
TEST_F(PanelStyleSettingsTest, SpaceOnAStyleKeepsTheFocusOnItAndRestartNowWithinOneStop)
{
    // Launched as the bubble on a screen without a notch, so pressing the Notch cell is what makes
    // a restart necessary.
    auto settings = make(false, core::HubSurfaceID::FloatingIsland);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *row = new PanelStyleSettingsRow(*settings);
    layout->addWidget(row);
    window.show();
    window.activateWindow();
    // Keyboard focus is given only inside the active window, so the key presses below depend on
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    design::DSSettingsRow *settingsRow = row->row();
    auto *segmented = settingsRow->control()->findChild<design::DSSegmented *>();
    ASSERT_NE(segmented, nullptr);
    design::DSSegmentedCellButton *notch = segmented->cells().front();
    ASSERT_EQ(notch->option().value, int(PanelStyle::Notch));
    notch->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(notch->hasFocus());

    QTest::keyClick(notch, Qt::Key_Space);
    ASSERT_TRUE(settings->needsRestart());
    // Gives queued work a chance to run before the checks, so a row rebuilt or a focus moved late
    // would be noticed.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(row->row(), settingsRow) << "the row was made anew";
    EXPECT_EQ(settingsRow->caption(), "Restart Ondrel to switch.");
    EXPECT_EQ(QApplication::focusWidget(), notch) << "the pressed style lost the focus";
    // The button fades in beside the cells.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->restartButton()->isVisible(); }, 2000));

    // Sent to whichever widget has the focus, so the keys walk the real tab order: one stop back
    // to the restart button, then one forward to the same cell.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), row->restartButton()) << "Restart now is not the next stop back";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), notch);
}

} // namespace
} // namespace ferrick::hub
