/*
 * Drives the shortcut recorder's model, and the view built on it, with fakes for key capture,
 * chord ownership, time and the main queue. Listening raises a shared count and suspends
 * swallowing; a press is then refused, with listening going on, or handed to the owner's callback,
 * after which an arrival check waits for the new chord. The callback here only stores the pick, so
 * a test that needs the owner's next step calls setSetup() itself. The view tests go through the
 * same states with real widgets and watch the focus. The final tests use the shared count alone,
 * one of them from two threads.
 */
#include "FerrickSettings/HotkeyRecorderModel.h"
#include "FerrickSettings/HotkeyRecorderView.h"

#include "FerrickCore/HotkeyArrivalCheck.h"
#include "FerrickCore/HotkeyKeyNames.h"
#include "FerrickCore/HotkeyRecordingState.h"
#include "Platform/fake/FakeChordOwnershipProbe.h"
#include "Platform/fake/FakeShortcutKeyCapture.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <thread>

#include <gtest/gtest.h>

namespace ferrick::settings {
namespace {

using core::HotkeyArrivalState;
using core::HotkeyCombination;
using core::ModifierFlags;
using platform::CapturedKeyPress;

// Key codes that the recorder names D, K and Space. Some tests also press 9 for V and 45 for N
// directly.
constexpr quint16 keyD = 2;
constexpr quint16 keyK = 40;
constexpr quint16 keySpace = 49;

const ModifierFlags ctrlAlt = ModifierFlags::control | ModifierFlags::option;

// Without a key code the recorder has only the characters to name the key by. The time matters to
// the one test that checks what is reported about each press.
CapturedKeyPress press(std::optional<quint16> keyCode, ModifierFlags modifiers, QString characters = {},
                       std::uint32_t time = 0)
{
    return {keyCode, modifiers, std::move(characters), time};
}

/// One recorder over fakes, with what it handed to its owner.
class HotkeyRecorderModelTest : public testing::Test
{
protected:
    // The services point at members of this fixture, so each model or view has to be gone before
    // the fixture is; the tests keep them as locals.
    HotkeyRecorderModelTest()
        : queue(clock)
    {
        services.recording = &recording;
        services.keyCapture = &capture;
        services.ownership = &ownership;
        services.mainQueue = &queue;
        // Keeps a balance: each suspension adds one and each resumption takes one away. 0 means
        // that the calls have paired up, and a negative value would show a resumption too many.
        services.suspendSwallowing = [this](bool suspended) { swallowingSuspensions += suspended ? 1 : -1; };
    }

    // A set-up whose chord in force is Command Option N and whose Command Shift V belongs to
    // another shortcut. The pick callback appends to picks and leaves the chord in force as it
    // was.
    ShortcutRecorderSetup spec(std::optional<HotkeyCombination> defaultCombination = std::nullopt)
    {
        ShortcutRecorderSetup s{QStringLiteral("notes.open"),
                               QStringLiteral("Notes shortcut"),
                               QStringLiteral("Open the panel on Notes"),
                               QStringLiteral("Opens the panel on Notes."),
                               {{HotkeyCombination(QStringLiteral("V"), ModifierFlags::command | ModifierFlags::shift),
                                 QStringLiteral("Clipboard shortcut")}},
                               HotkeyCombination(QStringLiteral("N"), ModifierFlags::command | ModifierFlags::option),
                               [this](const HotkeyCombination &c) { picks.push_back(c); },
                               &check,
                               std::move(defaultCombination)};
        return s;
    }

    // A test that wants other services changes them before this call.
    std::unique_ptr<HotkeyRecorderModel> makeModel(std::optional<HotkeyCombination> defaultCombination = std::nullopt)
    {
        return std::make_unique<HotkeyRecorderModel>(spec(std::move(defaultCombination)), services);
    }

    // Declared before the queue, which is built on it.
    platform::ManualClock clock;
    platform::ManualMainQueue queue;
    core::HotkeyRecordingState recording;
    platform::FakeShortcutKeyCapture capture;
    platform::FakeChordOwnershipProbe ownership;
    core::HotkeyArrivalCheck check{[] { return true; }};
    HotkeyRecorderServices services;
    int swallowingSuspensions = 0;
    std::vector<HotkeyCombination> picks;
};

TEST_F(HotkeyRecorderModelTest, ListeningCountsAndSuspendsSwallowingUntilAChordIsAccepted)
{
    auto model = makeModel();
    model->startListening();
    model->startListening(); // a second click is ignored
    EXPECT_TRUE(model->isListening());
    // Still one after two calls, for the count as for the suspension: a repeated start must not
    // add a second share that a single stop would leave behind.
    EXPECT_EQ(recording.activeCount(), 1);
    EXPECT_EQ(swallowingSuspensions, 1);
    EXPECT_TRUE(capture.isCapturing());
    EXPECT_EQ(model->chipText(), QStringLiteral("Press the keys you want\u2026"));
    EXPECT_EQ(model->chipSpokenLabel(), QStringLiteral("Listening for a new notes shortcut"));

    capture.press(press(keyK, ctrlAlt));
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], HotkeyCombination(QStringLiteral("K"), ctrlAlt));
    // Accepting a chord ends the listening and undoes each of its effects: the count, the
    // suspension and the capture.
    EXPECT_FALSE(model->isListening());
    EXPECT_EQ(recording.activeCount(), 0);
    EXPECT_EQ(swallowingSuspensions, 0);
    EXPECT_FALSE(capture.isCapturing());
}

TEST_F(HotkeyRecorderModelTest, RefusedChordsStayOnScreenWithSuggestionsAndListeningGoesOn)
{
    auto model = makeModel();
    model->startListening();
    capture.press(press(keyD, ModifierFlags::shift)); // Shift alone
    EXPECT_TRUE(model->isListening());
    EXPECT_TRUE(model->status().isError);
    // The refused chord is kept together with its error, so it can stay on screen while listening
    // goes on.
    EXPECT_EQ(model->lastRefused(), HotkeyCombination(QStringLiteral("D"), ModifierFlags::shift));

    capture.press(press(9, ModifierFlags::command | ModifierFlags::shift)); // V: the clipboard shortcut's
    EXPECT_EQ(model->status().text, QStringLiteral("Already used for Clipboard shortcut"));
    const QList<HotkeyCombination> suggestions = model->suggestions();
    ASSERT_FALSE(suggestions.isEmpty());
    EXPECT_LE(suggestions.size(), 3);
    EXPECT_TRUE(picks.empty());

    // A suggestion takes the same way as a pressed chord: it goes to the owner's callback, ends
    // the listening and clears the refusal.
    model->choose(suggestions[0]);
    EXPECT_EQ(picks, std::vector<HotkeyCombination>{suggestions[0]});
    EXPECT_FALSE(model->isListening());
    EXPECT_FALSE(model->rejection());
}

TEST_F(HotkeyRecorderModelTest, EscapeStopsAndAKeyWithoutNameUsesItsCharacters)
{
    auto model = makeModel();
    model->startListening();
    // The press has no key code, so the message names the key by its characters. It is refused,
    // not ignored, since there is something to tell the user.
    capture.press(press(std::nullopt, ctrlAlt, QStringLiteral("\u00a7")));
    ASSERT_TRUE(model->rejection());
    EXPECT_EQ(model->status().text,
              QStringLiteral("\u00a7 can't be recorded yet \u2014 use a letter, a digit, Space, Tab or an arrow"));
    capture.press(press(std::nullopt, ctrlAlt, QString())); // neither a name nor characters: ignored
    EXPECT_TRUE(model->isListening());
    // Escape without modifiers stops the listening and is not taken as a chord.
    capture.press(press(HotkeyRecorderModel::escapeKeyCode, ModifierFlags()));
    EXPECT_FALSE(model->isListening());
    EXPECT_TRUE(model->rejection()); // the refusal on screen stays
    EXPECT_TRUE(picks.empty());
}

TEST_F(HotkeyRecorderModelTest, AChordAnotherProgramHoldsIsReportedTaken)
{
    // Holds the probe's answers back until answerAll(), so the test can look at the time between a
    // press and its answer.
    ownership.answersAtOnce = false;
    ownership.heldElsewhere.insert({keySpace, ctrlAlt});
    auto model = makeModel();
    model->startListening();
    capture.press(press(keySpace, ctrlAlt));
    EXPECT_TRUE(picks.empty()); // waits for the answer
    ownership.answerAll();
    ASSERT_TRUE(model->rejection());
    EXPECT_EQ(*model->rejection(), core::HotkeyRejection::takenByAnotherProgram());
    // A chord taken elsewhere counts as a refusal like the others, so the user can press another
    // one at once.
    EXPECT_TRUE(model->isListening());

    // An answer for an older key is dropped: only the newest press counts.
    capture.press(press(keySpace, ctrlAlt));
    // Pressed while the question about Space is still open. If that older answer were used, the
    // held chord would be reported as taken although the user has moved on to K.
    capture.press(press(keyK, ctrlAlt));
    ownership.answerAll();
    EXPECT_EQ(picks, std::vector<HotkeyCombination>{HotkeyCombination(QStringLiteral("K"), ctrlAlt)});
    // The chord in force is never asked about: Ondrel holds it itself.
    const std::size_t asked = ownership.asked.size();
    model->startListening();
    // 45 is N, so this is the chord in force from spec(); the earlier pick of K did not change it.
    // It is accepted with no new question, which leaves the number asked as it was and makes a
    // second pick.
    capture.press(press(45, ModifierFlags::command | ModifierFlags::option));
    ownership.answerAll();
    EXPECT_EQ(ownership.asked.size(), asked);
    EXPECT_EQ(picks.size(), 2u);
}

// The router must hear of a press before the pick makes its chord a shortcut:
// a transport that routes the press later would otherwise act on it.
TEST_F(HotkeyRecorderModelTest, EveryPressItTakesIsReportedBeforeThePick)
{
    std::vector<std::pair<std::uint32_t, std::size_t>> taken; // the time, and the picks made by then
    // Set before the model is made. Storing the number of picks next to the time shows which of
    // the two came first.
    services.pressTaken = [&](std::uint32_t time) { taken.emplace_back(time, picks.size()); };
    auto model = makeModel();
    model->startListening();
    capture.press(press(keyD, ModifierFlags::shift, {}, 700)); // refused
    capture.press(press(keyK, ctrlAlt, {}, 900));
    capture.press(press(keyK, ctrlAlt, {}, 950)); // no longer listening
    ASSERT_EQ(picks.size(), 1u);
    // The refused press at 700 is reported as well. The accepted one at 900 comes with 0 picks, so
    // its report came before the pick; the other way round it would read 1. The press at 950 is
    // missing because listening had ended.
    EXPECT_EQ(taken, (std::vector<std::pair<std::uint32_t, std::size_t>>{{700, 0}, {900, 0}}));
}

TEST_F(HotkeyRecorderModelTest, ARecorderThatLeavesWhileListeningResumesSwallowing)
{
    auto first = makeModel();
    auto second = makeModel();
    first->startListening();
    second->startListening();
    EXPECT_EQ(recording.activeCount(), 2);
    // Destroyed while listening, a recorder gives back its own share alone: the count falls from 2
    // to 1 and swallowing stays suspended for the other.
    first.reset();
    EXPECT_EQ(recording.activeCount(), 1);
    EXPECT_EQ(swallowingSuspensions, 1);
    second.reset();
    EXPECT_EQ(recording.activeCount(), 0);
    EXPECT_EQ(swallowingSuspensions, 0);
}

TEST_F(HotkeyRecorderModelTest, ResetIsOfferedOnlyAwayFromTheDefault)
{
    auto withoutDefault = makeModel();
    EXPECT_FALSE(withoutDefault->showsReset());
    // The default equals the chord in force, so there is nothing to reset.
    auto atDefault = makeModel(HotkeyCombination(QStringLiteral("N"), ModifierFlags::command | ModifierFlags::option));
    EXPECT_FALSE(atDefault->showsReset());
    const HotkeyCombination factory(QStringLiteral("D"), ctrlAlt);
    auto away = makeModel(factory);
    EXPECT_TRUE(away->showsReset());
    EXPECT_EQ(away->resetSpokenLabel(), QStringLiteral("Reset notes shortcut to Control Alt D"));
    // A reset reaches the owner through the same callback as a pick, so it is stored in the same
    // way.
    away->resetToDefault();
    EXPECT_EQ(picks, std::vector<HotkeyCombination>{factory});
}

TEST_F(HotkeyRecorderModelTest, ArrivalCheckTimesOutAfterFiveSecondsAndOffersSuggestions)
{
    auto model = makeModel();
    model->beginCheck();
    EXPECT_EQ(model->checkState(), HotkeyArrivalState::Waiting);
    EXPECT_EQ(model->status(), (HotkeyRecorderModel::Status{QStringLiteral("Press it now\u2026"), false}));
    // The two steps stop at 4.9 and 5.1 seconds, on either side of the five-second limit.
    queue.advance(4.9);
    EXPECT_EQ(check.state(), HotkeyArrivalState::Waiting);
    queue.advance(0.2);
    EXPECT_EQ(model->checkState(), HotkeyArrivalState::DidNotArrive);
    EXPECT_TRUE(model->status().isError);
    EXPECT_FALSE(model->suggestions().isEmpty());

    model->beginCheck();
    // True says that the press was taken as the test press, so the shortcut should not act on it.
    EXPECT_TRUE(check.noteTriggered());
    EXPECT_EQ(model->checkState(), HotkeyArrivalState::Arrived);
    // Suggestions belong to a check that failed; once the chord has arrived they are gone, though
    // the earlier check had offered some.
    EXPECT_TRUE(model->suggestions().isEmpty());
}

TEST_F(HotkeyRecorderModelTest, AClosedRecorderCancelsItsCheckSoNothingActsLater)
{
    auto model = makeModel();
    model->beginCheck();
    // The one waiting task is the time-out of the check.
    EXPECT_EQ(queue.pendingCount(), 1);
    model.reset();
    // The time-out is gone, and the check no longer waits: the shortcut's next
    // real press is not taken as a test press.
    EXPECT_EQ(queue.pendingCount(), 0);
    EXPECT_EQ(check.state(), HotkeyArrivalState::Idle);
    EXPECT_FALSE(check.noteTriggered());
    // Goes well past the time the time-out was due, to show that nothing is left to fire.
    queue.advance(10);
    EXPECT_EQ(check.state(), HotkeyArrivalState::Idle);
}

TEST_F(HotkeyRecorderModelTest, ARecordedChordIsCheckedAtOnceAndAPressOfItArrives)
{
    auto model = makeModel();
    model->startListening();
    capture.press(press(keyK, ctrlAlt));
    ASSERT_EQ(picks.size(), 1u);
    // Nobody called beginCheck(): accepting a chord starts the check by itself.
    EXPECT_EQ(model->checkState(), HotkeyArrivalState::Waiting);
    EXPECT_EQ(model->status().text, QStringLiteral("Press it now\u2026"));
    EXPECT_TRUE(check.noteTriggered());
    EXPECT_EQ(model->status().text, QStringLiteral("It reaches Ondrel"));
    // Listening again puts the check back to idle: a press meanwhile is not a test press.
    model->startListening();
    EXPECT_EQ(check.state(), HotkeyArrivalState::Idle);
    EXPECT_FALSE(check.noteTriggered());
}

/// How a recorder leaves the screen while its check waits.
struct ClosingCase {
    const char *name;
    // Takes the owning pointer by reference, so a case can destroy the recorder; one that only
    // hides the page leaves it set.
    std::function<void(QWidget &page, std::unique_ptr<HotkeyRecorderView> &recorder)> close;
};

// googletest finds this function by its name and argument type, and then prints the case by name
// instead of as raw bytes.
void PrintTo(const ClosingCase &row, std::ostream *os) { *os << row.name; }

class RecorderClosingTest : public HotkeyRecorderModelTest, public testing::WithParamInterface<ClosingCase>
{
};

TEST_P(RecorderClosingTest, ALateExpiryNeverActsOnAClosedPage)
{
    QWidget page;
    auto recorder = std::make_unique<HotkeyRecorderView>(spec(), services, HotkeyRecorderView::Style::Row);
    // The page becomes the Qt parent, yet the unique_ptr still deletes the recorder. That works
    // because the pointer is declared after the page and so goes first, and a deleted child takes
    // itself off its parent's list.
    recorder->setParent(&page);
    page.show();
    recorder->model().startListening();
    capture.press(press(keyK, ctrlAlt));
    ASSERT_EQ(check.state(), HotkeyArrivalState::Waiting);
    // Closes the recorder in the middle of the wait, two seconds into the five, so a time-out left
    // behind would fire within the ten seconds advanced later.
    queue.advance(2);

    GetParam().close(page, recorder);
    // Gives a reaction to the hiding that was put off to the event loop the chance to run.
    QCoreApplication::processEvents();
    queue.advance(10);
    // No time-out fired and the check is idle: the next real press acts as usual.
    EXPECT_EQ(check.state(), HotkeyArrivalState::Idle);
    EXPECT_FALSE(check.noteTriggered());
    EXPECT_EQ(recording.activeCount(), 0);
    // Null in the case that destroyed the recorder; a hidden one must itself report that it is
    // idle.
    if (recorder)
        EXPECT_EQ(recorder->model().checkState(), HotkeyArrivalState::Idle);
}

INSTANTIATE_TEST_SUITE_P(
    Closing, RecorderClosingTest,
    testing::Values(ClosingCase{"PageHidden", [](QWidget &page, auto &) { page.hide(); }},
                    ClosingCase{"RecorderDestroyed", [](QWidget &, auto &recorder) { recorder.reset(); }}),
    [](const testing::TestParamInfo<ClosingCase> &info) { return std::string(info.param.name); });

TEST_F(HotkeyRecorderModelTest, ARecorderMovedWithinItsPageKeepsItsCheck)
{
    QWidget page;
    QWidget other(&page);
    auto *recorder = new HotkeyRecorderView(spec(), services, HotkeyRecorderView::Style::Row);
    recorder->setParent(&page);
    page.show();
    recorder->model().beginCheck();
    // A page that rebuilds its rows hides the recorder and shows it at once.
    recorder->setParent(&other);
    // setParent() hides a widget, even within the same window, so it has to be shown again.
    recorder->show();
    // By now a cancellation put off at the hiding would have run. The check still waiting shows
    // that the quick return to the screen called it off.
    QCoreApplication::processEvents();
    EXPECT_EQ(check.state(), HotkeyArrivalState::Waiting);
    // The check must not only survive the move but also end as usual, just after its five seconds.
    queue.advance(5.1);
    EXPECT_EQ(recorder->model().checkState(), HotkeyArrivalState::DidNotArrive);
}

// From the keyboard alone, in both layouts: Space on the chip starts
// listening on the same chip, which keeps the focus and is named "Listening
// for a new …" (what a screen reader speaks for the focused control); a chord
// accepted, a check begun and a reset leave the chip, "Check it" and "Reset"
// the same objects, and a control that goes hands its focus to one of them.
class RecorderKeyboardTest : public HotkeyRecorderModelTest,
                             public testing::WithParamInterface<HotkeyRecorderView::Style>
{
};

TEST_P(RecorderKeyboardTest, EveryStateChangesTheSameControlsAndTheFocusStaysInTheRecorder)
{
    const HotkeyCombination defaultChord(QStringLiteral("D"), ctrlAlt);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // A focusable widget on each side gives the focus somewhere to go, so a recorder that loses it
    // is noticed.
    auto *before = new QWidget;
    before->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(before);
    auto *recorder = new HotkeyRecorderView(spec(defaultChord), services, GetParam());
    layout->addWidget(recorder);
    auto *after = new QWidget;
    after->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(after);
    window.show();
    window.activateWindow();
    // The focus checks below need an active window, and activation may take the window system a
    // moment.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAbstractButton *chip = recorder->chip();
    QAbstractButton *checkButton = recorder->checkButton();
    QAbstractButton *resetButton = recorder->resetButton();
    // The parts of the recorder at the start; they are looked for again at the end to prove that
    // no state change rebuilt them.
    const QList<QWidget *> bodyBefore = recorder->findChildren<QWidget *>();
    // Reads the name through Qt's accessibility interface, so it is the one a screen reader gets
    // and not just a property of the model.
    const auto spokenName = [](QWidget *widget) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        return iface ? iface->text(QAccessible::Name) : QString();
    };

    chip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chip, Qt::Key_Space);
    ASSERT_TRUE(recorder->model().isListening());
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), chip) << "Space on the chip threw the focus out";
    EXPECT_EQ(spokenName(chip), QStringLiteral("Listening for a new notes shortcut"));
    // Checking and resetting are not offered while the recorder listens.
    EXPECT_FALSE(checkButton->isVisible());
    EXPECT_FALSE(resetButton->isVisible());

    capture.press(press(keyK, ctrlAlt));
    // The owner stores the pick and hands the recorder its new set-up.
    ShortcutRecorderSetup stored = spec(defaultChord);
    // Done by hand, because the fixture's callback only stores the pick. The chip shows the new
    // chord once the set-up carries it.
    stored.current = HotkeyCombination(QStringLiteral("K"), ctrlAlt);
    recorder->model().setSetup(stored);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), chip);
    EXPECT_EQ(chip->text(), stored.current.displayString());
    EXPECT_TRUE(spokenName(chip).startsWith(QStringLiteral("Notes shortcut: ")));
    EXPECT_EQ(recorder->statusText(), QStringLiteral("Press it now\u2026")) << "the recorded chord is checked";
    EXPECT_TRUE(checkButton->isVisible());
    // Shown because K in force differs from the default D; in the next part the two are equal and
    // the button goes.
    EXPECT_TRUE(resetButton->isVisible());

    // "Reset": the default comes back, so "Reset" goes; the focus stays inside.
    resetButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(resetButton, Qt::Key_Space);
    ASSERT_EQ(picks.back(), defaultChord);
    ShortcutRecorderSetup reset = spec(defaultChord);
    reset.current = defaultChord;
    recorder->model().setSetup(reset);
    QApplication::processEvents();
    EXPECT_FALSE(resetButton->isVisible());
    // The button that had the focus is hidden now. Either of the remaining controls may take it
    // over, so the test accepts both.
    QWidget *focused = QApplication::focusWidget();
    EXPECT_TRUE(focused == chip || focused == checkButton) << "the focus left the recorder";

    // Only addresses are compared and no widget is touched, so a part that had been deleted would
    // fail the check and not crash it.
    for (QWidget *widget : bodyBefore)
        EXPECT_TRUE(recorder->findChildren<QWidget *>().contains(widget)) << "a part of the recorder was made anew";
    EXPECT_EQ(recorder->chip(), chip);
}

// The chip reached by the keyboard shows the focus ring (its picture focused
// differs from its picture once the focus has gone on), and Return starts
// listening as Space does.
TEST_P(RecorderKeyboardTest, TheChipReachedByTheKeyboardShowsARingAndReturnListens)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *recorder = new HotkeyRecorderView(spec(), services, GetParam());
    layout->addWidget(recorder);
    auto *after = new QWidget;
    after->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(after);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAbstractButton *chip = recorder->chip();

    // Tab comes to the chip from elsewhere.
    after->setFocus(Qt::TabFocusReason);
    // The Tab reason tells the chip that it was reached from the keyboard, which is the case the
    // ring is for.
    chip->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage focusedPicture = chip->grab().toImage();
    // The picture without the focus is taken of the same chip in the same state, so the ring is
    // what should make the two differ.
    after->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_NE(chip->grab().toImage(), focusedPicture) << "the focused chip draws no ring";

    chip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chip, Qt::Key_Return);
    EXPECT_TRUE(recorder->model().isListening()) << "Return on the chip did not start listening";
    EXPECT_EQ(QApplication::focusWidget(), chip);
}

INSTANTIATE_TEST_SUITE_P(Styles, RecorderKeyboardTest,
                         testing::Values(HotkeyRecorderView::Style::Row, HotkeyRecorderView::Style::Stacked),
                         [](const testing::TestParamInfo<HotkeyRecorderView::Style> &info) {
                             // Gives each layout a readable test name in place of a number.
                             return std::string(info.param == HotkeyRecorderView::Style::Row ? "Row" : "Stacked");
                         });

TEST_F(HotkeyRecorderModelTest, WithoutACaptureItNeverListens)
{
    // Cleared before the model is made. With no source of keys the start must do nothing at all,
    // so the count doesn't rise either.
    services.keyCapture = nullptr;
    auto model = makeModel();
    model->startListening();
    EXPECT_FALSE(model->isListening());
    EXPECT_EQ(recording.activeCount(), 0);
}

TEST(HotkeyRecordingStateTest, NeverGoesBelowZero)
{
    core::HotkeyRecordingState state;
    // The answer tells whether there was a recording to end. At zero it is false and the count
    // stays where it is.
    EXPECT_FALSE(state.ended());
    state.began();
    EXPECT_TRUE(state.isRecording());
    EXPECT_TRUE(state.ended());
    EXPECT_FALSE(state.ended());
    EXPECT_EQ(state.activeCount(), 0);
}

// The switcher's keyboard thread reads the count while recorders change it;
// changes from several threads at once must neither be lost nor go negative.
TEST(HotkeyRecordingStateTest, CountsChangesFromSeveralThreads)
{
    core::HotkeyRecordingState state;
    // A constant expression, so the lambda below can use it without capturing it.
    constexpr int rounds = 20000;
    auto work = [&state] {
        for (int i = 0; i < rounds; ++i) {
            state.began();
            (void)state.isRecording();
            // Each thread ends only what it began itself, so there is always something to end here
            // and the count stays between 0 and 2.
            state.ended();
        }
    };
    std::thread a(work);
    std::thread b(work);
    // Both threads must have finished before the count is read, as it moves while they run.
    a.join();
    b.join();
    EXPECT_EQ(state.activeCount(), 0);
    // Nothing is left to end: 20000 starts and as many ends from each thread have cancelled out,
    // and no start was counted twice.
    EXPECT_FALSE(state.ended());
}

} // namespace
} // namespace ferrick::settings
