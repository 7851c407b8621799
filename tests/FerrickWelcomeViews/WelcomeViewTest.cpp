/*
 * Drives the whole welcome through its own calls, its footer buttons and simulated keys, and
 * checks what it reports back. The fixture owns the stores, fakes and counters, and view() wires
 * them into a new welcome, so a test acts on it and then reads the counters or models. The road,
 * the ordered list of steps shown, follows from the enabled modules; with all of them on it is
 * step 0 and then 3 to 12. Tests that depend on queued events or deferred deletions call settle()
 * before they look.
 */
#include "FerrickWelcomeViews/WelcomeView.h"

#include "FerrickWelcomeViews/WelcomePages.h"
#include "FerrickWelcomeViews/WelcomeProbePage.h"
#include "FerrickWelcomeViews/WelcomeSetupPage.h"

#include "WelcomeViewsTesting.h"

#include "FerrickWelcome/WelcomeFlow.h"

#include "FerrickCore/HotkeyRecordingState.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSCrossFade.h"
#include "FerrickDesign/DSTextButton.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/ModulePreset.h"
#include "FerrickSTT/STTHotkeySettings.h"
#include "FerrickSettings/HotkeyRecorderView.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace ferrick::welcome {
namespace {

using hub::HubModule;
using permissions::PermissionKind;
using permissions::PermissionState;

// Shared state for the welcomes under test. The order of the members matters: the module store is
// built on defaults, the holder on fake and the probes on probePoller, so each comes after what it
// uses and is destroyed before it. A test may call view() more than once; the counters and the
// reported list then add up over all the welcomes it made.
class WelcomeViewTest : public ::testing::Test
{
protected:
    platform::MemoryDefaultsStore defaults;
    hub::ModuleAvailabilityStore modules{defaults};
    welcometest::FakePermissions fake;
    std::shared_ptr<WelcomeSetupHolder> holder = fake.holder();
    std::shared_ptr<welcometest::ManualPoller> probePoller = std::make_shared<welcometest::ManualPoller>();
    std::shared_ptr<WelcomeProbeModel> probes = WelcomeProbeModel::make(WelcomeProbeModel::Sensors::none(), probePoller);
    // The steps reported as changes, in order. The step a welcome opens on is in here only if it
    // differs from the one asked for.
    std::vector<int> reported;
    int getStarted = 0;
    int dismissed = 0;
    int modulesChanged = 0;
    // Asked for through a callback at the time of an Escape, so a test can flip it while the
    // welcome is open.
    bool dictationRecords = false;
    core::HotkeyRecordingState recording;
    // Has to be set before view() is called, because view() copies it into the inputs.
    std::optional<WelcomeShortcutSetup> shortcut;

    // Builds a welcome around the fixture's state. The callbacks capture the fixture, and the
    // module store and the recording state go in by address, so the result must not outlive the
    // test. Reduced motion is the default, which lets a new page show at once, without a fade to
    // wait for.
    std::unique_ptr<WelcomeView> view(int initialStep, bool reduceMotion = true)
    {
        WelcomeView::Inputs in;
        in.onGetStarted = [this] { ++getStarted; };
        in.onDismiss = [this] { ++dismissed; };
        in.moduleAvailability = &modules;
        in.initialStep = initialStep;
        in.onStepChanged = [this](int step) { reported.push_back(step); };
        in.onModulesChanged = [this] { ++modulesChanged; };
        in.setupHolder = holder;
        in.probes = probes;
        // The first label is the dictation shortcut, which the dictation page names until another
        // one is picked.
        in.shortcutLabels = {QStringLiteral("Ctrl+Alt+D"), QStringLiteral("Shift+Super+V"),
                             QStringLiteral("Alt+Super+N"), QStringLiteral("Alt+Tab")};
        in.fixedSwitcherLabel = QStringLiteral("Alt+Tab");
        in.reduceMotion = reduceMotion;
        in.dictationTakesEscape = [this] { return dictationRecords; };
        in.recorderServices.recording = &recording;
        in.shortcut = shortcut;
        return std::make_unique<WelcomeView>(std::move(in));
    }

};

// MARK: resuming

struct ResumeCase {
    const char *name;
    int stored;
    int shown;
    // True when the stored step cannot be shown as it is and the step opened in its place has to
    // be reported.
    bool reported;
};

void PrintTo(const ResumeCase &c, std::ostream *os) { *os << c.name; }

class WelcomeViewResumeTest : public WelcomeViewTest, public ::testing::WithParamInterface<ResumeCase>
{
};

TEST_P(WelcomeViewResumeTest, OpensTheStoredStepOnTheRoadAndCorrectsItAtOnce)
{
    const ResumeCase &c = GetParam();
    // Nothing is pressed: the correction and its report both happen while the welcome is built. A
    // stored 1 opens 4 and reports {4}, a stored 10 opens 10 and reports nothing, and both 99 and
    // -1 lead to 0.
    auto welcome = view(c.stored);
    EXPECT_EQ(welcome->currentStep(), c.shown);
    EXPECT_EQ(welcome->page()->property("welcomeStep").toInt(), c.shown);
    if (c.reported)
        EXPECT_EQ(reported, std::vector<int>{c.shown});
    else
        EXPECT_TRUE(reported.empty());
}

INSTANTIATE_TEST_SUITE_P(Stored, WelcomeViewResumeTest,
                         ::testing::Values(ResumeCase{"Intro", 0, 0, false}, ResumeCase{"Notes", 10, 10, false},
                                           ResumeCase{"RetiredOpensSetup", 1, 4, true},
                                           ResumeCase{"OutOfRangeOpensTheIntroduction", 99, 0, true},
                                           ResumeCase{"NegativeOpensTheIntroduction", -1, 0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WelcomeViewTest, APageWhoseModuleWentOffOpensTheNextOneOnTheRoad)
{
    // The module goes off before the welcome is built, so step 7 has already left the road and the
    // next step still on it, 8, takes its place.
    modules.setEnabled(HubModule::Clipboard, false);
    auto welcome = view(7);
    EXPECT_EQ(welcome->currentStep(), 8);
    EXPECT_EQ(reported, std::vector<int>{8});
}

// MARK: the footer's road

TEST_F(WelcomeViewTest, ReturnWalksTheRoadAndDoneFinishes)
{
    auto welcome = view(0);
    std::vector<int> shown{welcome->currentStep()};
    // Ends when the last press has raised getStarted; the limit of 20 keeps a road without an end
    // from hanging the test. That last press leaves the step at 12, so 12 is in the list twice
    // until the extra one is dropped.
    for (int i = 0; i < 20 && getStarted == 0; ++i) {
        welcome->primary();
        welcometest::settle();
        shown.push_back(welcome->currentStep());
    }
    shown.pop_back(); // Done stays on the last page.
    EXPECT_EQ(shown, WelcomeFlow::road(hub::allHubModules()));
    EXPECT_EQ(getStarted, 1);
    // Step 0 is not in this list, because opening on a step that needs no correction is not
    // reported.
    EXPECT_EQ(reported, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// A change of step cross-fades: the picture of the page left fades out over
// 0.15 s above the new page and is gone at the end; with reduced motion the
// new page shows at once.
TEST_F(WelcomeViewTest, AChangeOfStepCrossFades)
{
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        auto welcome = view(0, reduce);
        welcome->resize(560, 520);
        welcome->show();
        welcometest::settle();
        welcome->primary();
        welcometest::settle();
        QVariantAnimation *fade = welcome->pageFade();
        if (reduce) {
            EXPECT_EQ(fade, nullptr);
            EXPECT_EQ(welcome->findChild<QWidget *>(QLatin1String(design::DSCrossFade::overlayName)), nullptr);
            continue;
        }
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->duration(), WelcomeView::pageFadeMs);
        // The time is set by hand, so the pictures do not depend on how fast the test runs: the
        // fade is put back to its start, then to its half and then to its end.
        fade->setCurrentTime(0);
        const QImage start = welcome->grab().toImage();
        fade->setCurrentTime(WelcomeView::pageFadeMs / 2);
        EXPECT_GT(fade->currentValue().toDouble(), 0.0);
        EXPECT_LT(fade->currentValue().toDouble(), 0.5) << "ease-out: mostly gone at half time";
        const QImage middle = welcome->grab().toImage();
        // Reaching the full duration ends the fade, and settle() lets the deferred deletions run.
        // The pointer in fade may be gone from here on, so pageFade() is asked again.
        fade->setCurrentTime(WelcomeView::pageFadeMs);
        welcometest::settle();
        EXPECT_EQ(welcome->pageFade(), nullptr) << "the picture goes once the fade ends";
        EXPECT_EQ(welcome->findChild<QWidget *>(QLatin1String(design::DSCrossFade::overlayName)), nullptr);
        const QImage end = welcome->grab().toImage();
        EXPECT_NE(start, middle);
        EXPECT_NE(middle, end);
    }
}

TEST_F(WelcomeViewTest, SkipFinishesOnOrdinaryPagesButOnlyMovesOnFromATryItPage)
{
    auto welcome = view(7);
    welcome->skip();
    EXPECT_EQ(welcome->currentStep(), 8);
    EXPECT_EQ(getStarted, 0);
    welcome->back();
    EXPECT_EQ(welcome->currentStep(), 7);
    // This second welcome raises the same counter. The first one left it at 0, so the 1 below can
    // only come from here.
    auto intro = view(3);
    intro->skip();
    EXPECT_EQ(getStarted, 1);
}

TEST_F(WelcomeViewTest, TheFootersButtonsDriveTheView)
{
    auto welcome = view(3);
    // Clicks the buttons themselves instead of calling primary() and back(), so the connection
    // from the footer to the view is covered too.
    welcome->footer()->primaryButton()->click();
    welcometest::settle();
    EXPECT_EQ(welcome->currentStep(), 4);
    welcome->footer()->backButton()->click();
    welcometest::settle();
    EXPECT_EQ(welcome->currentStep(), 3);
}

// MARK: Escape

TEST_F(WelcomeViewTest, EscapeDismissesTheWelcome)
{
    auto welcome = view(4);
    welcome->escape();
    EXPECT_EQ(dismissed, 1);
}

TEST_F(WelcomeViewTest, EscapeThatCancelsADictationLeavesTheWelcomeOpen)
{
    auto welcome = view(6);
    dictationRecords = true;
    welcome->escape();
    EXPECT_EQ(dismissed, 0);
    dictationRecords = false;
    welcome->escape();
    EXPECT_EQ(dismissed, 1);
}

TEST_F(WelcomeViewTest, TheEscapeKeyInTheWindowGoesThroughTheSameRule)
{
    auto welcome = view(6);
    welcome->show();
    // Qt gives the keyboard focus only to widgets of the active window, so the welcome is
    // activated before keys are sent.
    QApplication::setActiveWindow(welcome.get());
    welcometest::settle();
    dictationRecords = true;
    QTest::keyClick(welcome.get(), Qt::Key_Escape);
    EXPECT_EQ(dismissed, 0);
    dictationRecords = false;
    // The dictation flag is down again at this point, so it is the shortcut recording alone that
    // keeps the next Escape from dismissing the welcome.
    recording.began();
    QTest::keyClick(welcome.get(), Qt::Key_Escape);
    EXPECT_EQ(dismissed, 0);
    recording.ended();
    QTest::keyClick(welcome.get(), Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
}

// MARK: the keyboard alone

/// Presses Tab (Shift+Tab when `forward` is false) `count` times from the
/// focused control; the accessible names of the controls it stops on.
QStringList walkTab(int count, bool forward = true)
{
    QStringList met;
    for (int i = 0; i < count; ++i) {
        // Asked anew in each round, because Tab moves the focus. Without a focused widget the walk
        // stops early and the list is shorter than count; a press that loses the focus adds
        // "(none)" in place of a name.
        QWidget *focused = QApplication::focusWidget();
        if (!focused)
            break;
        QTest::keyClick(focused, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        welcometest::settle();
        met.append(QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName() : QStringLiteral("(none)"));
    }
    return met;
}

// Tab goes through the page in reading order, then Back, Skip and the primary
// button, and round again; Shift+Tab walks back. The page area is no stop.
TEST_F(WelcomeViewTest, TabWalksThePageInReadingOrderThenBackSkipAndThePrimaryButton)
{
    auto welcome = view(3);
    welcome->show();
    QApplication::setActiveWindow(welcome.get());
    welcometest::settle();
    auto *page = qobject_cast<WelcomeModulesPage *>(welcome->page());
    ASSERT_NE(page, nullptr);
    // The card names are read from the page, so the expected round follows the number of presets.
    // With n cards it has n + 3 stops, and from the primary button that many presses end on the
    // same button again.
    QStringList expected;
    for (QAbstractButton *card : page->cards())
        expected.append(card->accessibleName());
    expected << QStringLiteral("Back to the welcome") << QStringLiteral("Skip the rest of the welcome")
             << QStringLiteral("Continue to Set up");
    ASSERT_TRUE(welcome->footer()->primaryButton()->hasFocus());
    // From the primary button round to it again.
    EXPECT_EQ(walkTab(int(expected.size())), expected);
    // The walk above ended on the primary button, so two steps back meet Skip first and then Back.
    EXPECT_EQ(walkTab(2, false), (QStringList{"Skip the rest of the welcome", "Back to the welcome"}));
    // Looks at the visible widgets that Tab can stop on. One with a focus proxy is passed over,
    // because the proxy receives the focus in its place.
    for (QWidget *widget : welcome->findChildren<QWidget *>()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && !widget->focusProxy())
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << "a nameless stop: " << widget->metaObject()->className();
    }
}

// A preset card, a plate that covers its button, shows the focus ring when
// the keyboard reaches it: selected (outlined) or not.
TEST_F(WelcomeViewTest, APresetCardReachedByTheKeyboardShowsARing)
{
    auto welcome = view(3);
    welcome->show();
    QApplication::setActiveWindow(welcome.get());
    welcometest::settle();
    auto *page = qobject_cast<WelcomeModulesPage *>(welcome->page());
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->cards().empty());
    QWidget *primary = welcome->footer()->primaryButton();
    // Each card is pictured twice, once with the focus and once after the focus has moved to the
    // primary button, so the ring is the difference looked for.
    for (QAbstractButton *card : page->cards()) {
        SCOPED_TRACE(card->accessibleName().toStdString());
        card->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage focused = card->grab().toImage();
        primary->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_NE(card->grab().toImage(), focused) << "the focused card draws no ring";
    }
}

// A person with the keyboard alone goes back a page, and skips one try-it
// page without leaving the welcome: Space on Back and on "Skip this one".
TEST_F(WelcomeViewTest, SpaceOnBackGoesBackAPageAndOnSkipThisOneMovesToTheNextTryIt)
{
    auto welcome = view(7); // the clipboard try-it page
    welcome->show();
    QApplication::setActiveWindow(welcome.get());
    welcometest::settle();
    ASSERT_EQ(welcome->currentStep(), 7);
    const QStringList met = walkTab(12);
    // The loop below has no limit of its own. This assertion proves that the button is among the
    // stops, so the loop comes to an end.
    ASSERT_TRUE(met.contains(QStringLiteral("Skip this probe"))) << met.join(u'|').toStdString();
    while (QApplication::focusWidget()->accessibleName() != QStringLiteral("Skip this probe"))
        walkTab(1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    welcometest::settle();
    EXPECT_EQ(welcome->currentStep(), 8) << "Skip this one moves to the next try-it page";
    EXPECT_EQ(getStarted, 0);
    EXPECT_EQ(dismissed, 0);

    // The page has changed, so its stops are collected again. Back is now named after the page it
    // leads to.
    const QStringList again = walkTab(12);
    ASSERT_TRUE(again.contains(QStringLiteral("Back to the clipboard probe"))) << again.join(u'|').toStdString();
    while (QApplication::focusWidget()->accessibleName() != QStringLiteral("Back to the clipboard probe"))
        walkTab(1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    welcometest::settle();
    EXPECT_EQ(welcome->currentStep(), 7) << "Back goes back a page";
    EXPECT_EQ(getStarted, 0);
    EXPECT_EQ(dismissed, 0);
}

// MARK: modules

TEST_F(WelcomeViewTest, APresetCardChangesTheRoadAtOnce)
{
    auto welcome = view(3);
    // Eleven dots stand for the full road: step 0 and the ten steps from 3 to 12.
    ASSERT_EQ(welcome->footer()->dots()->count(), 11);
    auto *page = qobject_cast<WelcomeModulesPage *>(welcome->page());
    ASSERT_NE(page, nullptr);
    page->cards().at(1)->click(); // Writing
    welcometest::settle();
    EXPECT_EQ(modulesChanged, 1);
    EXPECT_EQ(modules.off(), (hub::HubModuleSet{HubModule::Media, HubModule::Audio, HubModule::Shelf,
                                               HubModule::Previews}));
    // Compared with a road worked out afresh from the preset's modules, so the open footer must
    // have followed the change.
    EXPECT_EQ(welcome->footer()->dots()->count(), int(WelcomeFlow::road(hub::ModulePreset::writing().modules).size()));
    EXPECT_EQ(qobject_cast<WelcomeModulesPage *>(welcome->page())->selectedCard(), 1);
}

TEST_F(WelcomeViewTest, APresetCardPressedFromTheKeyboardKeepsTheFocusOnTheSameCard)
{
    auto welcome = view(3);
    welcome->show();
    QApplication::setActiveWindow(welcome.get());
    welcometest::settle();
    auto *page = qobject_cast<WelcomeModulesPage *>(welcome->page());
    ASSERT_NE(page, nullptr);
    // A QPointer turns null when its object is deleted, so if the press made the page replace its
    // cards, the check below fails cleanly and no freed card is read.
    const QPointer<QAbstractButton> card = page->cards().at(1);
    card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card.data(), Qt::Key_Space);
    welcometest::settle();
    EXPECT_EQ(welcome->page(), page) << "the page shows the preset in place";
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->hasFocus());
    EXPECT_EQ(page->selectedCard(), 1);
    EXPECT_EQ(page->countLine(),
              QStringLiteral("%1 of %2 on").arg(hub::ModulePreset::writing().modules.size()).arg(hub::allHubModules().size()));
}

// MARK: the models follow the page

TEST_F(WelcomeViewTest, TheSetupModelLivesOnTheSetupAndTryItPagesOnly)
{
    auto welcome = view(3);
    // Step 3 needs no setup model, so the holder is still empty; the move to step 4 fills it.
    EXPECT_EQ(holder->model(), nullptr);
    welcome->primary();
    ASSERT_NE(holder->model(), nullptr);
    EXPECT_NE(qobject_cast<WelcomeSetupPage *>(welcome->page()), nullptr);
    EXPECT_FALSE(holder->model()->screenLeft());
    EXPECT_TRUE(holder->model()->isPolling()); // Accessibility is pending.
    // Going back to step 3 does not empty the holder: the model stays, marked as left, and its
    // polling has stopped.
    welcome->back();
    EXPECT_TRUE(holder->model()->screenLeft());
    EXPECT_FALSE(holder->model()->isPolling());
}

TEST_F(WelcomeViewTest, TheProbeModelWatchesTheTryItPageShown)
{
    auto welcome = view(5);
    EXPECT_EQ(probes->watching(), 5);
    welcome->primary();
    EXPECT_EQ(probes->watching(), 6);
    // Five presses lead from 6 over the other try-it pages, 7 to 10, to step 11, where there is
    // nothing to watch.
    welcome->primary();
    welcome->primary();
    welcome->primary();
    welcome->primary();
    welcome->primary();
    EXPECT_EQ(welcome->currentStep(), 11);
    EXPECT_EQ(probes->watching(), std::nullopt);
}

TEST_F(WelcomeViewTest, TheDictationTextSurvivesLeavingThePage)
{
    auto welcome = view(6);
    auto *page = qobject_cast<WelcomeProbePage *>(welcome->page());
    ASSERT_NE(page, nullptr);
    page->testBox()->setPlainText(QStringLiteral("kept"));
    welcome->primary();
    welcome->back();
    welcometest::settle();
    // Looked up again after the return, since the pointer taken before leaving the page may no
    // longer be valid.
    page = qobject_cast<WelcomeProbePage *>(welcome->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->testBox()->toPlainText(), QStringLiteral("kept"));
}

TEST_F(WelcomeViewTest, ANewDictationShortcutIsTheOneEveryLabelNamesFromThenOn)
{
    // Declared before the welcome, so it is destroyed after it; the shortcut setup passes its
    // address on. It writes to the same defaults store as the module settings.
    stt::STTHotkeySettings dictation(defaults);
    shortcut = WelcomeShortcutSetup{&dictation, nullptr, {}};
    auto welcome = view(WelcomeStep::dictationProbe);
    auto *page = qobject_cast<WelcomeProbePage *>(welcome->page());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->instructionText().contains(QStringLiteral("Ctrl+Alt+D")));

    page->changeShortcutButton()->click();
    ASSERT_NE(page->recorder(), nullptr);
    const core::HotkeyCombination picked(QStringLiteral("J"), core::ModifierFlags::control | core::ModifierFlags::option);
    // The choice goes straight to the recorder's model, with no key pressed. From here on the
    // settings, the instruction line and the recorder's chip must all give the same text for it.
    page->recorder()->model().choose(picked);
    welcometest::settle();
    const QString shown = picked.displayString();
    ASSERT_EQ(dictation.binding().displayString(), shown);
    EXPECT_EQ(page->instructionText(),
              QStringLiteral("Click the box, press %1, say a sentence, press %1 again.").arg(shown));
    EXPECT_EQ(page->recorder()->model().chipText(), shown);
    EXPECT_TRUE(page->recorder()->model().checkSpokenLabel().contains(picked.spokenDescription()))
        << page->recorder()->model().checkSpokenLabel().toStdString();

    // The closing page, reached in the same window.
    for (int page = 0; page < 10 && welcome->currentStep() != WelcomeStep::done; ++page) {
        welcome->primary();
        welcometest::settle();
    }
    // The loop can also end at its limit of 10 presses, so the closing page is confirmed before
    // its labels are read.
    ASSERT_EQ(welcome->currentStep(), WelcomeStep::done);
    QStringList texts;
    for (const QLabel *label : welcome->page()->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(shown + QStringLiteral(" dictation"))) << texts.join(u'|').toStdString();
}

// MARK: accessibility

TEST_F(WelcomeViewTest, EveryStepPutsTheAccessibilityFocusOnItsHeading)
{
    auto welcome = view(0);
    // Three presses lead from 0 over 3 and 4 to 5. Each page must have announced its heading
    // exactly once: 0 would leave a screen reader silent, and 2 would make it repeat itself.
    for (int i = 0; i < 3; ++i) {
        welcome->primary();
        ASSERT_NE(welcome->heading(), nullptr);
        EXPECT_EQ(welcome->heading()->announcements(), 1) << welcome->currentStep();
    }
    EXPECT_EQ(welcome->heading()->text(), WelcomeCopy::title(5));
    welcome->back();
    EXPECT_EQ(welcome->heading()->accessibleName(), QStringLiteral("Let Ondrel work everywhere"));
    EXPECT_EQ(welcome->heading()->property("dsAccessibleRole").toInt(), int(QAccessible::Heading));
    // Asks Qt's accessibility layer as well. The property above only holds the wanted role, while
    // this interface is what a screen reader is given.
    QAccessibleInterface *heading = QAccessible::queryAccessibleInterface(welcome->heading());
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("Let Ondrel work everywhere"));
}

TEST_F(WelcomeViewTest, KeyboardFocusStartsOnThePrimaryButtonOrTheTestBox)
{
    auto welcome = view(3);
    welcome->show();
    QApplication::setActiveWindow(welcome.get());
    welcometest::settle();
    EXPECT_TRUE(welcome->footer()->primaryButton()->hasFocus());
    welcome->skip(); // finishes; the page stays
    auto dictation = view(6);
    dictation->show();
    // The second window is activated in its turn, because the first is still open and would
    // otherwise keep the focus.
    QApplication::setActiveWindow(dictation.get());
    welcometest::settle();
    auto *page = qobject_cast<WelcomeProbePage *>(dictation->page());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->testBox()->hasFocus());
}

// MARK: renders

TEST_F(WelcomeViewTest, ThePageAreaShowsThePlateNotTheSystemWindowColour)
{
    auto welcome = view(11);
    QWidget window;
    // Magenta in both roles makes a system colour that shows through easy to tell: its red is 255
    // above its green, while the limit below is 60.
    QPalette loud = window.palette();
    loud.setColor(QPalette::Window, QColor(255, 0, 255));
    loud.setColor(QPalette::Base, QColor(255, 0, 255));
    window.setPalette(loud);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(welcome.get());
    window.show();
    welcometest::settle();
    const QImage image = window.grab().toImage();
    // Takes the welcome out of the window before both go out of scope. The window is destroyed
    // first and would delete its children, and the unique_ptr would then delete the same object a
    // second time.
    welcome->setParent(nullptr);
    // Below the last row of the page, inside the page area.
    const QColor inside = image.pixelColor(280, 480);
    EXPECT_LT(inside.red() - inside.green(), 60) << inside.name().toStdString();
}

TEST_F(WelcomeViewTest, RendersEveryPage)
{
    // The fake looks its states up at the time of each check, so setting this once covers all the
    // welcomes built in the loop.
    fake.states[PermissionKind::Accessibility] = PermissionState::Granted;
    for (const int step : WelcomeFlow::road(hub::allHubModules())) {
        auto welcome = view(step);
        const QImage image = welcometest::render(*welcome, {WelcomeView::contentWidth, WelcomeView::contentHeight});
        EXPECT_EQ(image.size(), QSize(WelcomeView::contentWidth, WelcomeView::contentHeight));
        // The number is padded to two digits, so step 3 is saved as welcome-step-03 and the files
        // sort in the order of the road.
        welcometest::saveScreenshot(image, QStringLiteral("welcome-step-%1").arg(step, 2, 10, QLatin1Char('0')));
    }
    // The bubble's introduction and a setup page with a pending and a refused grant.
    modules.apply(hub::ModulePreset::writing());
    fake.states[PermissionKind::Accessibility] = PermissionState::NotDetermined;
    auto setup = view(4);
    holder->model()->press(WelcomeSetupRow::Accessibility);
    // A request waits in the fake until the test answers it. The answer below goes to the newest
    // one, so the microphone has to be pressed last for the refusal to reach it.
    holder->model()->press(WelcomeSetupRow::Microphone);
    fake.completions.back()(PermissionState::Denied);
    welcometest::saveScreenshot(welcometest::render(*setup, {WelcomeView::contentWidth, WelcomeView::contentHeight}),
                                QStringLiteral("welcome-setup-pressed"));
    // On a computer without any microphone.
    fake.missing.insert(PermissionKind::Microphone);
    // Both answers are given together: the device is reported as unavailable and its permission as
    // denied.
    fake.states[PermissionKind::Microphone] = PermissionState::Denied;
    auto noMicrophone = view(4);
    welcometest::saveScreenshot(
        welcometest::render(*noMicrophone, {WelcomeView::contentWidth, WelcomeView::contentHeight}),
        QStringLiteral("welcome-setup-no-microphone"));
}

} // namespace
} // namespace ferrick::welcome
