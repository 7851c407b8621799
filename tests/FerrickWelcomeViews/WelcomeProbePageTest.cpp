/*
 * Drives the page on which the user tries out one feature, for steps 5 to 10. The fixture builds a
 * probe model over fake sensors and a hand-ticked poller, and inputs() wires that model and
 * recording callbacks into a page. A test then changes a sensor, a permission or the text box,
 * lets the change settle, and reads the result line, hint or missing rows back from the page. The
 * model and the fakes have to be set up before inputs() is called or the page is built, since the
 * page starts from what they say then.
 */
#include "FerrickWelcomeViews/WelcomeProbePage.h"
#include "FerrickWelcomeViews/WelcomeRows.h"
#include "FerrickWelcomeViews/WelcomeScene.h"

#include "WelcomeViewsTesting.h"

#include "FerrickWelcome/WelcomeCopy.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickSettings/HotkeyRecorderView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace ferrick::welcome {
namespace {

using permissions::PermissionKind;
using permissions::PermissionState;
using Row = WelcomeSetupRow;

// Every chord is different, so an instruction that takes another feature's shortcut fails its
// exact comparison.
const WelcomeShortcutLabels labels{QStringLiteral("Ctrl+Alt+D"), QStringLiteral("Shift+Super+V"),
                                   QStringLiteral("Alt+Super+N"), QStringLiteral("Alt+Tab")};

// One step on one surface with the sentence the page must show. The name ends up in the test's
// name, so it must be unique and alphanumeric.
struct InstructionCase {
    const char *name;
    int step;
    core::HubSurfaceID surface;
    QString instruction;
};

// Has to live in the same namespace as InstructionCase for GoogleTest to find it and print the
// name on failure.
void PrintTo(const InstructionCase &c, std::ostream *os) { *os << c.name; }

class WelcomeProbeInstructionTest : public ::testing::TestWithParam<InstructionCase>
{
};

TEST_P(WelcomeProbeInstructionTest, TellsWhatToDo)
{
    const InstructionCase &c = GetParam();
    EXPECT_EQ(WelcomeProbePage::instruction(c.step, c.surface, labels, QStringLiteral("Alt+Tab")), c.instruction);
}

// Step 5 appears twice because its wording depends on the surface: the notch is clicked, the
// floating island is reached by its tab. The other steps are tried on the notch alone. The
// switcher's sentence is taken from WelcomeCopy, so that case checks that the page passes its
// labels on, not the wording itself.
INSTANTIATE_TEST_SUITE_P(
    Steps, WelcomeProbeInstructionTest,
    ::testing::Values(
        InstructionCase{"HubOnTheNotch", 5, core::HubSurfaceID::Notch, QStringLiteral("Click the notch.")},
        InstructionCase{"HubOnTheBubble", 5, core::HubSurfaceID::FloatingIsland,
                        QStringLiteral("Click the tab at the edge of your screen.")},
        InstructionCase{"Dictation", 6, core::HubSurfaceID::Notch,
                        QStringLiteral("Click the box, press Ctrl+Alt+D, say a sentence, press Ctrl+Alt+D again.")},
        InstructionCase{"Clipboard", 7, core::HubSurfaceID::Notch,
                        QStringLiteral("Copy this line with Ctrl+C, then press Shift+Super+V anywhere.")},
        InstructionCase{"Switcher", 8, core::HubSurfaceID::Notch,
                        WelcomeCopy::switcherInstruction(labels, QStringLiteral("Alt+Tab"))},
        InstructionCase{"Dock", 9, core::HubSurfaceID::Notch, QStringLiteral("Point at an app in the Dock.")},
        InstructionCase{"Notes", 10, core::HubSurfaceID::Notch,
                        QStringLiteral("Press Alt+Super+N and write anything.")}),
    [](const auto &info) { return std::string(info.param.name); });

class WelcomeProbePageTest : public ::testing::Test
{
protected:
    welcometest::FakePermissions fake;
    // Read live by the dictation sensor; a test raises it to act as if one more transcript had
    // been handled.
    qint64 transcripts = 0;
    // Nothing polls by itself: a sensor read through the poller is seen when a test calls
    // tickAll().
    std::shared_ptr<welcometest::ManualPoller> probePoller = std::make_shared<welcometest::ManualPoller>();
    std::shared_ptr<WelcomeProbeModel> probes;
    // Text the page asked to copy, kept here so that no test touches the real clipboard.
    std::vector<QString> copied;
    std::vector<PermissionKind> opened;

    void SetUp() override
    {
        // Starting from none() leaves the other sensors unset, so in these tests nothing but
        // dictation can finish a probe unless a test builds its own model. The lambda reads the
        // member through this, so later increments are seen.
        WelcomeProbeModel::Sensors sensors = WelcomeProbeModel::Sensors::none();
        sensors.dictationTranscriptsHandled = [this] { return transcripts; };
        probes = WelcomeProbeModel::make(sensors, probePoller);
    }

    // Gives a page the least it needs; setup, shortcut and surface keep their defaults, and a test
    // that cares sets them on the returned value. The probe model is copied as a shared pointer,
    // so a test that replaces probes must do so before calling this.
    WelcomeProbePage::Inputs inputs(int step)
    {
        WelcomeProbePage::Inputs in;
        in.step = step;
        in.labels = labels;
        in.fixedSwitcherLabel = QStringLiteral("Alt+Tab");
        in.probes = probes;
        in.reduceMotion = true;
        in.copyPlainText = [this](const QString &text) { copied.push_back(text); };
        in.onOpenSettings = [this](PermissionKind kind) { opened.push_back(kind); };
        return in;
    }

    // Tests fill in fake.states before calling this, so that the page built on the model starts
    // with the right rows.
    std::shared_ptr<WelcomeSetupModel> setupFor(std::vector<Row> rows)
    {
        auto model = WelcomeSetupModel::make(std::move(rows), fake.inputs());
        model->takeUp();
        return model;
    }
};

TEST_F(WelcomeProbePageTest, TheDictationProbeFinishesOnlyOnTextAfterATranscript)
{
    // The probe begins with the transcript count at zero. Typing by hand leaves it at zero and
    // finishes nothing; a count of one with blank text is still not enough; a count of one with
    // "Spoken words" is. Both conditions are needed, or typing or an empty transcript would pass
    // as dictation.
    probes->begin(6);
    QString kept;
    auto in = inputs(6);
    in.onDictationTextChanged = [&](const QString &text) { kept = text; };
    WelcomeProbePage page(in);
    ASSERT_NE(page.testBox(), nullptr);
    EXPECT_EQ(page.scene()->kind(), WelcomeScene::Kind::Dictation);
    EXPECT_EQ(page.resultLine(), QStringLiteral("Waiting for you"));

    page.testBox()->setPlainText(QStringLiteral("typed by hand"));
    welcometest::settle();
    EXPECT_FALSE(page.showsDone());
    // The owner is told of the new text even though it did not finish the probe.
    EXPECT_EQ(kept, QStringLiteral("typed by hand"));

    ++transcripts;
    page.testBox()->setPlainText(QStringLiteral("  "));
    welcometest::settle();
    EXPECT_FALSE(page.showsDone());
    page.testBox()->setPlainText(QStringLiteral("Spoken words"));
    welcometest::settle();
    EXPECT_TRUE(page.showsDone());
    EXPECT_EQ(page.resultLine(), QStringLiteral("Typed by your voice, on this computer."));
}

TEST_F(WelcomeProbePageTest, TheTestBoxKeepsTheTextOfAnEarlierVisit)
{
    auto in = inputs(6);
    // The counterpart of onDictationTextChanged: text the owner kept goes back into a newly built
    // page.
    in.dictationText = QStringLiteral("from before");
    WelcomeProbePage page(in);
    EXPECT_EQ(page.testBox()->toPlainText(), QStringLiteral("from before"));
    EXPECT_EQ(page.testBox()->accessibleName(), QStringLiteral("Dictation test box"));
}

TEST_F(WelcomeProbePageTest, CopyThisLinePutsTheSampleLineOnTheClipboard)
{
    WelcomeProbePage page(inputs(7));
    ASSERT_NE(page.copyButton(), nullptr);
    EXPECT_EQ(page.scene()->kind(), WelcomeScene::Kind::Clipboard);
    page.copyButton()->click();
    // Comparing the whole vector also shows that one click copies once.
    EXPECT_EQ(copied, std::vector<QString>{WelcomeCopy::clipboardSampleLine()});
}

TEST_F(WelcomeProbePageTest, ListsTheMissingGrantsAndFixesEachTheRightWay)
{
    // Granted before the page is built, so Accessibility never gets a row; of the three rows
    // passed in, Microphone is the one listed.
    fake.states[PermissionKind::Accessibility] = PermissionState::Granted;
    auto in = inputs(6);
    in.setup = setupFor({Row::Accessibility, Row::Microphone, Row::SpeechModel});
    WelcomeProbePage page(in);
    ASSERT_EQ(page.missingRows().size(), 1);
    EXPECT_EQ(page.missingRows().at(0)->row(), Row::Microphone);

    // An undecided permission is asked for; the answer waits until the test calls the stored
    // completion. Once it is Denied, the same row's button opens the settings instead, which is
    // why the row is fetched again before the second click.
    page.missingRows().at(0)->actionButton()->click();
    EXPECT_EQ(fake.requested, std::vector<PermissionKind>{PermissionKind::Microphone});
    fake.completions.back()(PermissionState::Denied);
    welcometest::settle();
    ASSERT_EQ(page.missingRows().size(), 1);
    page.missingRows().at(0)->actionButton()->click();
    EXPECT_EQ(opened, std::vector<PermissionKind>{PermissionKind::Microphone});

    // A grant given outside the page is noticed by the recheck, and the row then leaves the list.
    fake.states[PermissionKind::Microphone] = PermissionState::Granted;
    in.setup->recheckIfOnScreen();
    welcometest::settle();
    EXPECT_TRUE(page.missingRows().isEmpty());
}

TEST_F(WelcomeProbePageTest, TheSwitcherHintFollowsScreenRecording)
{
    fake.states[PermissionKind::Accessibility] = PermissionState::Granted;
    auto in = inputs(8);
    in.setup = setupFor({Row::Accessibility, Row::ScreenRecording});
    WelcomeProbePage page(in);
    EXPECT_EQ(page.hintText(), QStringLiteral("Turn on Screen Recording to see windows."));
    fake.states[PermissionKind::ScreenRecording] = PermissionState::Granted;
    in.setup->recheckIfOnScreen();
    welcometest::settle();
    EXPECT_EQ(page.hintText(), QStringLiteral("Open a second app to see it work."));

    // With no setup model there is no permission to report as missing, so the hint is the one
    // shown when all is granted.
    WelcomeProbePage without(inputs(8));
    EXPECT_EQ(without.hintText(), QStringLiteral("Open a second app to see it work."));
}

TEST_F(WelcomeProbePageTest, TheHubProbeOnTheBubbleExplainsTheTab)
{
    auto in = inputs(5);
    in.surface = core::HubSurfaceID::FloatingIsland;
    WelcomeProbePage bubble(in);
    EXPECT_TRUE(bubble.hintText().startsWith(QStringLiteral("Pull it away from the edge")));
    // The default surface needs no explanation, so its hint is empty.
    WelcomeProbePage notch(inputs(5));
    EXPECT_TRUE(notch.hintText().isEmpty());
}

TEST_F(WelcomeProbePageTest, AFinishedProbeShowsItsResult)
{
    WelcomeProbeModel::Sensors sensors = WelcomeProbeModel::Sensors::none();
    bool expanded = false;
    sensors.isHubExpanded = [&] { return expanded; };
    // Replaces the fixture's model with one that can sense the hub; it must happen before
    // inputs(5) copies the pointer.
    probes = WelcomeProbeModel::make(sensors, probePoller);
    probes->begin(5);
    WelcomeProbePage page(inputs(5));
    EXPECT_EQ(page.resultLine(), QStringLiteral("Waiting for you"));
    // Flipping the flag changes nothing on the page by itself: the tick makes the model read it,
    // and the page follows.
    expanded = true;
    probePoller->tickAll();
    welcometest::settle();
    EXPECT_EQ(page.resultLine(), QStringLiteral("That's the hub. Everything is one click away."));
}

TEST_F(WelcomeProbePageTest, ResultTexts)
{
    // Steps 5 and 6 have longer results, which the tests that finish those probes check.
    EXPECT_EQ(WelcomeProbePage::resultText(7), QStringLiteral("Done"));
    EXPECT_EQ(WelcomeProbePage::resultText(8), QStringLiteral("That's the switcher."));
    EXPECT_EQ(WelcomeProbePage::resultText(9), QStringLiteral("Nice."));
    EXPECT_EQ(WelcomeProbePage::resultText(10), QStringLiteral("Done"));
}

TEST_F(WelcomeProbePageTest, ChangeShortcutOpensTheRecorderAndSaysWhetherItIsOpen)
{
    auto in = inputs(6);
    // The temporary page lives until the end of this statement, long enough for a null check but
    // not for keeping its button.
    EXPECT_EQ(WelcomeProbePage(in).changeShortcutButton(), nullptr);
    // A default-made setup is enough to bring up the button; its presence is what counts.
    in.shortcut = WelcomeShortcutSetup{};
    WelcomeProbePage page(in);
    ASSERT_NE(page.changeShortcutButton(), nullptr);
    EXPECT_EQ(page.changeShortcutButton()->property("dsAccessibleValue").toString(), QStringLiteral("collapsed"));
    // The recorder exists just while it is open, so null means closed, and the accessible value
    // has to change along with it for screen readers.
    EXPECT_EQ(page.recorder(), nullptr);
    page.changeShortcutButton()->click();
    EXPECT_NE(page.recorder(), nullptr);
    EXPECT_EQ(page.changeShortcutButton()->property("dsAccessibleValue").toString(), QStringLiteral("expanded"));
    page.changeShortcutButton()->click();
    EXPECT_EQ(page.recorder(), nullptr);
}

} // namespace
} // namespace ferrick::welcome
