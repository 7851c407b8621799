/*
 * Tests the rows and the page on which permissions and the speech model are set up. The row tests
 * build a single view from a state or a presentation, then check its texts, button, spinner and
 * spoken name, and that later updates reuse the same widgets. The page tests run a real setup
 * model over fake permissions: a click records a request, the test answers it through the stored
 * completion, a poll or a recheck, and the row's new state is read back. Updates in place matter
 * because a rebuilt button would lose keyboard focus and any press under way.
 */
#include "FerrickWelcomeViews/WelcomeRows.h"
#include "FerrickWelcomeViews/WelcomeSetupPage.h"

#include "WelcomeViewsTesting.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include "FerrickWelcome/WelcomeCopy.h"

#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSProgressBar.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace ferrick::welcome {
namespace {

using permissions::PermissionKind;
using permissions::PermissionState;
using Row = WelcomeSetupRow;
using State = SetupRowState;

// MARK: setup rows

struct RowCase {
    // Becomes the end of the test's name, so it must be unique and alphanumeric.
    const char *name;
    Row row;
    State state;
    // A compact row leaves out the caption: in the table, texts of compact rows go straight from
    // the title to the status.
    bool compact;
    /// Empty: no button.
    QString button;
    // True in the two Waiting cases; no other state shows a spinner.
    bool spinner;
    QStringList texts;
};

// Looked up by GoogleTest in the namespace of RowCase, so failures print the case name.
void PrintTo(const RowCase &c, std::ostream *os) { *os << c.name; }

class WelcomeSetupRowViewTest : public ::testing::TestWithParam<RowCase>
{
};

// Builds one row per case and checks that its spoken description sits on the element a screen
// reader lands on: the button where there is one, else the row itself. The button must also reach
// the callback exactly once per click.
TEST_P(WelcomeSetupRowViewTest, ShowsTheRowsStateAndAction)
{
    const RowCase &c = GetParam();
    int presses = 0;
    WelcomeSetupRowView view(c.row, c.state, c.compact, [&] { ++presses; });
    EXPECT_EQ(view.texts(), c.texts);
    EXPECT_EQ(view.spinner() != nullptr, c.spinner);
    // The expected text doubles as the switch: an empty string means the row must offer no button
    // at all.
    if (c.button.isEmpty()) {
        EXPECT_EQ(view.actionButton(), nullptr);
        EXPECT_EQ(view.accessibleName(), WelcomeCopy::rowSpeech(c.row, c.state));
    } else {
        // The button is dereferenced from here on, so a missing one ends the case.
        ASSERT_NE(view.actionButton(), nullptr);
        EXPECT_EQ(view.actionButton()->text(), c.button);
        EXPECT_EQ(view.actionButton()->accessibleName(), WelcomeCopy::rowSpeech(c.row, c.state));
        view.actionButton()->click();
        EXPECT_EQ(presses, 1);
    }
}

// Needed by the one Accessibility case that is not compact; the compact one shows no caption.
const QString accessibilityCaption
    = QStringLiteral("Shortcuts work in every app, and dictated text lands where you type.");

// Texts are listed in the order the row gives them: title, caption unless compact, status if the
// state has one, then the path to the settings for Accessibility while Waiting or Stuck. Where
// WelcomeCopy returns an optional, value_or turns a missing action title into the empty string
// that the test reads as "no button".
INSTANTIATE_TEST_SUITE_P(
    States, WelcomeSetupRowViewTest,
    ::testing::Values(
        RowCase{"IdleMicrophone", Row::Microphone, State::Idle, false, WelcomeCopy::actionTitle(Row::Microphone, State::Idle).value_or(QString()), false,
                {QStringLiteral("Microphone"), QStringLiteral("Hears you only while the dictation pill is showing.")}},
        RowCase{"WaitingAccessibilityShowsWhereToLook", Row::Accessibility, State::Waiting, false, QString(), true,
                {QStringLiteral("Accessibility"), accessibilityCaption,
                 WelcomeCopy::rowStatus(Row::Accessibility, State::Waiting).value_or(QString()),
                 WelcomeCopy::accessibilityPath()}},
        RowCase{"StuckAccessibility", Row::Accessibility, State::Stuck, true,
                WelcomeCopy::actionTitle(Row::Accessibility, State::Stuck).value_or(QString()), false,
                {QStringLiteral("Accessibility"), WelcomeCopy::rowStatus(Row::Accessibility, State::Stuck).value_or(QString()),
                 WelcomeCopy::accessibilityPath()}},
        RowCase{"WaitingMicrophoneHasNoStatus", Row::Microphone, State::Waiting, true, QString(), true,
                {QStringLiteral("Microphone")}},
        RowCase{"OnShowsNoStatusLine", Row::ScreenRecording, State::On, false, QString(), false,
                {QStringLiteral("Screen Recording"),
                 QStringLiteral("Pictures of windows for Dock previews and the Alt+Tab switcher.")}},
        RowCase{"OffOpensSettings", Row::Microphone, State::Off, true,
                WelcomeCopy::actionTitle(Row::Microphone, State::Off).value_or(QString()), false,
                {QStringLiteral("Microphone"), WelcomeCopy::rowStatus(Row::Microphone, State::Off).value_or(QString())}},
        RowCase{"UnavailableHasNoButton", Row::Microphone, State::Unavailable, true, QString(), false,
                {QStringLiteral("Microphone"), QStringLiteral("Unavailable")}},
        RowCase{"NeedsReopen", Row::ScreenRecording, State::NeedsReopen, true,
                WelcomeCopy::actionTitle(Row::ScreenRecording, State::NeedsReopen).value_or(QString()), false,
                {QStringLiteral("Screen Recording"),
                 WelcomeCopy::rowStatus(Row::ScreenRecording, State::NeedsReopen).value_or(QString())}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WelcomeSetupRowView, TheSpeechModelCaptionNamesTheOfferedModel)
{
    const auto model = WelcomeModelSetup::offeredModel();
    // Guards the dereferences below, since a build may offer no model.
    ASSERT_TRUE(model.has_value());
    const QString caption = WelcomeSetupRowView::caption(Row::SpeechModel, model);
    // The caption opens with the name, a middle dot and the size in MB; the middle part is left
    // unchecked so that it can be reworded.
    EXPECT_TRUE(caption.startsWith(model->displayName + QStringLiteral(" \u00B7 ") + QString::number(model->megabytes)
                                   + QStringLiteral(" MB")))
        << caption.toStdString();
    EXPECT_TRUE(caption.endsWith(QStringLiteral("stays on this computer.")));
}

// MARK: model row

stt::TranscriptionModel offered()
{
    return WelcomeModelSetup::offeredModel().value();
}

// Takes the row through its four actions, building a new one for each. Download and Retry both end
// in the download callback, Cancel has its own, and None has no button.
TEST(WelcomeModelRowView, OffersItsActionWithTheSpokenSizeAndShowsProgressWhileDownloading)
{
    // A row reads just the model from this; the other members can stay null or empty here.
    WelcomeModelSetup setup{nullptr, offered(), nullptr, {}};
    int downloads = 0, cancels = 0;
    // Captures setup and both counters by reference, so the rows it returns must not outlive them.
    const auto row = [&](stt::WelcomeModelPresentation::Action action, std::optional<double> fraction) {
        stt::WelcomeModelPresentation presentation;
        presentation.headline = setup.model.displayName;
        presentation.subtitle = QStringLiteral("subtitle");
        presentation.action = action;
        presentation.actionLabel = QStringLiteral("Act");
        presentation.progressFraction = fraction;
        return std::make_unique<WelcomeModelRowView>(setup, presentation, [&] { ++downloads; }, [&] { ++cancels; });
    };
    using Action = stt::WelcomeModelPresentation::Action;

    auto download = row(Action::Download, std::nullopt);
    ASSERT_NE(download->actionButton(), nullptr);
    // Spoken text spells out "megabytes" where the caption shows "MB".
    EXPECT_EQ(download->actionButton()->accessibleName(),
              QStringLiteral("Download ") + setup.model.displayName + QStringLiteral(", ")
                  + QString::number(setup.model.megabytes) + QStringLiteral(" megabytes"));
    EXPECT_EQ(download->progressBar(), nullptr);
    download->actionButton()->click();
    EXPECT_EQ(downloads, 1);

    // A fraction brings up the progress bar; without one, as in the download row above,
    // progressBar() is null.
    auto cancel = row(Action::Cancel, 0.4);
    ASSERT_NE(cancel->progressBar(), nullptr);
    EXPECT_DOUBLE_EQ(cancel->progressBar()->fraction(), 0.4);
    EXPECT_EQ(cancel->progressBar()->accessibleName(), setup.model.displayName + QStringLiteral(" download progress"));
    cancel->actionButton()->click();
    EXPECT_EQ(cancels, 1);

    // The second download, not a callback of its own: the count goes from one to two while the
    // spoken name says it is another try.
    auto retry = row(Action::Retry, std::nullopt);
    retry->actionButton()->click();
    EXPECT_EQ(downloads, 2);
    EXPECT_EQ(retry->actionButton()->accessibleName(),
              QStringLiteral("Try downloading ") + setup.model.displayName + QStringLiteral(" again"));

    auto installed = row(Action::None, std::nullopt);
    EXPECT_EQ(installed->actionButton(), nullptr);
}

TEST(WelcomeModelRowView, ANewPresentationShowsOnTheSameWidgetsSoAHeldPressCancels)
{
    // A download's progress arrives about ten times a second: a press on
    // Cancel held across a few of those still cancels, on the same button,
    // which keeps the keyboard from Download to Cancel and back.
    WelcomeModelSetup setup{nullptr, offered(), nullptr, {}};
    using Action = stt::WelcomeModelPresentation::Action;
    // Makes the successive states of one download. A fraction of 0.1 gives the subtitle "10%
    // downloaded"; no fraction gives the plain one. Any action but Cancel is labelled "Download",
    // which suits the two used here.
    const auto presentation = [&](Action action, std::optional<double> fraction) {
        stt::WelcomeModelPresentation p;
        p.headline = setup.model.displayName;
        p.subtitle = fraction ? QStringLiteral("%1% downloaded").arg(int(*fraction * 100)) : QStringLiteral("subtitle");
        p.action = action;
        p.actionLabel = action == Action::Cancel ? QStringLiteral("Cancel") : QStringLiteral("Download");
        p.progressFraction = fraction;
        return p;
    };
    int downloads = 0, cancels = 0;
    WelcomeModelRowView card(setup, presentation(Action::Download, std::nullopt), [&] { ++downloads; },
                             [&] { ++cancels; });
    // The card has to be on screen before its button can take keyboard focus.
    card.show();
    welcometest::settle();
    // A QPointer turns null when its widget is deleted, so the later checks can tell a surviving
    // button from a new one without touching freed memory.
    const QPointer<QAbstractButton> button = card.actionButton();
    ASSERT_TRUE(button);
    button->setFocus();
    button->click();
    EXPECT_EQ(downloads, 1);

    // The same button now stands for another action: its object and focus stay, while its spoken
    // name and what a click does change.
    card.setPresentation(presentation(Action::Cancel, 0.1));
    EXPECT_EQ(card.actionButton(), button.data());
    EXPECT_TRUE(button->hasFocus());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Cancel downloading ") + setup.model.displayName);
    // Pressed but not yet released. A Qt button clicks on release, and only if it is the widget
    // that was pressed and is still down, so replacing or resetting it during the updates below
    // would lose the click.
    QTest::mousePress(button.data(), Qt::LeftButton, {}, button->rect().center());
    for (const double fraction : {0.2, 0.3, 0.4}) {
        card.setPresentation(presentation(Action::Cancel, fraction));
        welcometest::settle();
    }
    // Checked before the release, which dereferences the button.
    ASSERT_TRUE(button);
    ASSERT_NE(card.progressBar(), nullptr);
    EXPECT_DOUBLE_EQ(card.progressBar()->fraction(), 0.4);
    QTest::mouseRelease(button.data(), Qt::LeftButton, {}, button->rect().center());
    // One cancel and still one download: the click went to the action now shown, not to the one
    // the button was made with.
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(downloads, 1);

    // Going back to no fraction removes the bar, yet the button stays the same object.
    card.setPresentation(presentation(Action::Download, std::nullopt));
    EXPECT_EQ(card.actionButton(), button.data());
    EXPECT_EQ(card.progressBar(), nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Download"));
}

// Moves one row from Idle through Off and Waiting to On by setState alone. While both the old and
// the new state offer an action, the button must be kept along with its focus; where the new state
// has none, it goes and the row speaks for itself.
TEST(WelcomeSetupRowView, ANewStateShowsOnTheSameRowAndKeepsItsButton)
{
    int presses = 0;
    WelcomeSetupRowView view(Row::Microphone, State::Idle, false, [&] { ++presses; });
    // Focus can't be held by a button in a window that isn't shown.
    view.show();
    welcometest::settle();
    const QPointer<QAbstractButton> button = view.actionButton();
    ASSERT_TRUE(button);
    button->setFocus();
    view.setState(State::Off);
    EXPECT_EQ(view.actionButton(), button.data()) << "Off still offers a button: the same one";
    EXPECT_TRUE(button->hasFocus());
    EXPECT_EQ(button->accessibleName(), WelcomeCopy::rowSpeech(Row::Microphone, State::Off));
    EXPECT_EQ(button->text(), WelcomeCopy::actionTitle(Row::Microphone, State::Off).value_or(QString()));
    // Waiting has nothing to press, so the spinner takes the button's place.
    view.setState(State::Waiting);
    EXPECT_EQ(view.actionButton(), nullptr);
    EXPECT_NE(view.spinner(), nullptr);
    // On has neither button nor spinner, so the spoken text must now be on the row.
    view.setState(State::On);
    EXPECT_EQ(view.spinner(), nullptr);
    EXPECT_EQ(view.accessibleName(), WelcomeCopy::rowSpeech(Row::Microphone, State::On));
    EXPECT_EQ(view.texts(), (QStringList{displayName(Row::Microphone),
                                         WelcomeSetupRowView::caption(Row::Microphone, std::nullopt)}))
        << "an On row has no status line";
}

// MARK: setup page

class WelcomeSetupPageTest : public ::testing::Test
{
protected:
    // Declared before the model that is built from its inputs, so it is destroyed after that
    // model.
    welcometest::FakePermissions fake;
    std::vector<PermissionKind> opened;

    // Builds the model from the fake and a page on top of it. States set in the fake before the
    // call show up in the first rows. The nullopt leaves out the model inputs, so the speech model
    // gets an ordinary row. Presses that lead to the settings are recorded in opened instead of
    // opening anything.
    std::unique_ptr<WelcomeSetupPage> page(std::vector<Row> rows)
    {
        model = WelcomeSetupModel::make(std::move(rows), fake.inputs());
        model->takeUp();
        return std::make_unique<WelcomeSetupPage>(model, std::nullopt,
                                                  [this](PermissionKind kind) { opened.push_back(kind); });
    }
    // Kept here as well as in the page, so that a test can reach the model behind the page it
    // shows. Each call of page() replaces it.
    std::shared_ptr<WelcomeSetupModel> model;
};

TEST_F(WelcomeSetupPageTest, CountsWhatIsOnAndNamesWhatIsNotOnceSomethingWasPressed)
{
    // One grant out of three rows gives "1 of 3 on".
    fake.states[PermissionKind::Accessibility] = PermissionState::Granted;
    auto setup = page({Row::Accessibility, Row::Microphone, Row::SpeechModel});
    EXPECT_EQ(setup->countLine(), QStringLiteral("1 of 3 on"));
    // Nothing has been pressed yet, so the page doesn't list what is missing, although two rows
    // are not on.
    EXPECT_TRUE(setup->notOnYetLine().isEmpty());
    ASSERT_EQ(setup->rowViews().size(), 3);
    EXPECT_EQ(setup->rowViews().at(0)->state(), State::On);

    // Microphone asked and refused.
    setup->rowViews().at(1)->actionButton()->click();
    // Also makes sure that there is a completion to call on the next line.
    ASSERT_EQ(fake.requested, std::vector<PermissionKind>{PermissionKind::Microphone});
    fake.completions.back()(PermissionState::Denied);
    welcometest::settle();
    EXPECT_EQ(setup->rowViews().at(1)->state(), State::Off);
    // Names Microphone alone: the speech model isn't on either, but it was never pressed.
    EXPECT_EQ(setup->notOnYetLine(), WelcomeCopy::notOnYetLine({QStringLiteral("Microphone")}).value_or(QString()));

    // A refused grant is changed in the settings, not asked for again.
    setup->rowViews().at(1)->actionButton()->click();
    EXPECT_EQ(opened, std::vector<PermissionKind>{PermissionKind::Microphone});
    EXPECT_EQ(fake.requested.size(), 1u);
}

// A grant that takes effect after a restart puts the row in NeedsReopen. The next press must
// relaunch, since asking again would change nothing: relaunches goes to one while requests stay at
// one.
TEST_F(WelcomeSetupPageTest, ARowThatNeedsAReopenReopensOndrelInsteadOfAsking)
{
    auto setup = page({Row::Accessibility, Row::ScreenRecording});
    setup->rowViews().at(1)->actionButton()->click();
    ASSERT_EQ(fake.completions.size(), 1u);
    fake.completions.back()(PermissionState::GrantedPendingRelaunch);
    welcometest::settle();
    ASSERT_EQ(setup->rowViews().at(1)->state(), State::NeedsReopen);
    setup->rowViews().at(1)->actionButton()->click();
    EXPECT_EQ(fake.relaunches, 1);
    EXPECT_EQ(fake.requested.size(), 1u);
}

// The request's completion is never called here, so the poll is the one way the row can learn of
// the grant and leave Waiting.
TEST_F(WelcomeSetupPageTest, FollowsAGrantGivenElsewhereOnTheNextPoll)
{
    auto setup = page({Row::Accessibility});
    setup->rowViews().at(0)->actionButton()->click();
    welcometest::settle();
    EXPECT_EQ(setup->rowViews().at(0)->state(), State::Waiting);
    fake.states[PermissionKind::Accessibility] = PermissionState::Granted;
    fake.poller->tickAll();
    welcometest::settle();
    EXPECT_EQ(setup->rowViews().at(0)->state(), State::On);
    EXPECT_EQ(setup->countLine(), QStringLiteral("1 of 1 on"));
}

TEST_F(WelcomeSetupPageTest, ALooksAnswerChangesTheRowsInPlaceAndTheKeyboardStaysOnItsButton)
{
    // Looks run when the test says; their answers come through a main queue.
    std::vector<std::function<void()>> looks;
    // The queue takes this clock, so the clock must be declared first and outlive it.
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue answers(clock);
    WelcomeSetupModel::Inputs in = fake.inputs();
    // Stores each look instead of running it, which lets the test decide when a permission is read
    // and when its answer arrives.
    in.lookAside = [&looks](std::function<void()> look) { looks.push_back(std::move(look)); };
    in.answers = &answers;
    // Built by hand and not through page(), because the inputs have to be changed before the model
    // is made.
    model = WelcomeSetupModel::make({Row::Accessibility, Row::Microphone}, in);
    model->takeUp();
    WelcomeSetupPage setup(model, std::nullopt, [](PermissionKind) {});
    setup.show();
    welcometest::settle();
    // Runs looks until none is left, delivering each answer before the next look. The look is
    // moved out and its slot erased before it runs, because running it or its answer may add
    // another look to the vector and so invalidate a reference to the front.
    const auto runLooks = [&] {
        while (!looks.empty()) {
            auto look = std::move(looks.front());
            looks.erase(looks.begin());
            look();
            answers.runPending();
        }
        welcometest::settle();
    };
    runLooks();
    ASSERT_EQ(setup.rowViews().size(), 2);
    // Both pointers would turn null if the page rebuilt its rows, so the comparisons below prove
    // that the same row and button are still in use.
    const QPointer<WelcomeSetupRowView> row = setup.rowViews().at(1);
    const QPointer<QAbstractButton> button = row->actionButton();
    ASSERT_TRUE(button);
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());

    // Refused elsewhere, then the microphone goes: each answer on the same row and button.
    fake.states[PermissionKind::Microphone] = PermissionState::Denied;
    // Changing the fake alone reaches nothing; the recheck queues the looks, and runLooks()
    // carries their answers to the rows.
    model->recheckIfOnScreen();
    runLooks();
    ASSERT_EQ(setup.rowViews().at(1), row.data());
    EXPECT_EQ(row->state(), State::Off);
    EXPECT_EQ(row->actionButton(), button.data());
    EXPECT_TRUE(button->hasFocus());
    // Now the other row changes. One of two is on, and the microphone's row must keep its place,
    // its button and the focus.
    fake.states[PermissionKind::Accessibility] = PermissionState::Granted;
    model->recheckIfOnScreen();
    runLooks();
    EXPECT_EQ(setup.rowViews().at(0)->state(), State::On);
    EXPECT_EQ(setup.rowViews().at(1), row.data());
    EXPECT_TRUE(button->hasFocus()) << "a change of another row leaves the keyboard where it was";
    EXPECT_EQ(setup.countLine(), QStringLiteral("1 of 2 on"));
}

// The fixture passes no model inputs, so there is no model row with a progress bar; the speech
// model takes its place among the plain rows, and a press on it starts the download through the
// setup model.
TEST_F(WelcomeSetupPageTest, WithoutModelInputsTheSpeechModelIsAPlainRow)
{
    // Must be set before page() builds the model, so that the row starts out with a button to
    // press.
    fake.modelReady = false;
    auto setup = page({Row::Microphone, Row::SpeechModel});
    EXPECT_EQ(setup->modelRow(), nullptr);
    ASSERT_EQ(setup->rowViews().size(), 2);
    setup->rowViews().at(1)->actionButton()->click();
    EXPECT_EQ(fake.downloads, 1);
}

} // namespace
} // namespace ferrick::welcome
