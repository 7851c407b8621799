/*
 * Pins the exact words the welcome shows and speaks: the "not on yet" line, the window switcher
 * instruction, shortcut labels, page titles and the setup rows. Most of it compares pure text
 * functions with literal strings, so a change of wording must be made here too. The last test is
 * different: it follows an object that remembers between calls whether it has already asked for
 * Dock previews to be turned on.
 */
#include "FerrickWelcome/WelcomeCopy.h"
#include "FerrickWelcome/WelcomeSetupModel.h"

#include "FerrickPermissions/StaleGrantPolicy.h"

#include <gtest/gtest.h>

using namespace ferrick::welcome;
using Row = WelcomeSetupRow;
using S = SetupRowState;

namespace {

TEST(WelcomeCopyNotOnYet, EndsBySingularOrPlural)
{
    // With no names there is no line at all, which is nullopt and not an empty string. One name
    // ends in "use it", two or more in "use each of them".
    EXPECT_EQ(WelcomeCopy::notOnYetLine({}), std::nullopt);
    EXPECT_EQ(WelcomeCopy::notOnYetLine({"Microphone"}),
              QString("Not on yet: Microphone. Ondrel will ask again when you use it."));
    EXPECT_EQ(WelcomeCopy::notOnYetLine({"Accessibility", "Screen Recording"}),
              QString("Not on yet: Accessibility, Screen Recording. Ondrel will ask again when you use each of them."));
}

// The "Hold Alt and press Tab" sentence is expected when the label is the default "Alt+Tab" or
// equals the binding passed as second argument. Any other label is printed as it stands.
TEST(WelcomeCopySwitcher, NamesTheKeysOrThePrintedShortcut)
{
    auto labels = WelcomeShortcutLabels::defaults();
    const QString hold = "Hold Alt and press Tab to flip through windows. Let go to switch.";
    EXPECT_EQ(labels.switcher, "Alt+Tab");
    EXPECT_EQ(WelcomeCopy::switcherInstruction(labels, "Alt+Tab"), hold);
    // The default label holds even when the fixed binding prints differently.
    EXPECT_EQ(WelcomeCopy::switcherInstruction(labels, "Super+Tab"), hold);
    labels.switcher = "Super+Tab";
    EXPECT_EQ(WelcomeCopy::switcherInstruction(labels, "Super+Tab"), hold);
    // The label is neither the default nor the binding, so the text names "Ctrl+Alt+W" and the
    // second argument does not appear.
    labels.switcher = "Ctrl+Alt+W";
    EXPECT_EQ(WelcomeCopy::switcherInstruction(labels, "Alt+Tab"),
              "Press Ctrl+Alt+W to flip through windows. Let go to switch.");
}

TEST(WelcomeCopyLabels, DefaultShortcutsPrintInKeyNames)
{
    const auto labels = WelcomeShortcutLabels::defaults();
    EXPECT_EQ(labels.dictation, "Ctrl+Alt+D");
    EXPECT_EQ(labels.clipboard, "Shift+Super+V");
    EXPECT_EQ(labels.notes, "Alt+Super+N");
}

TEST(WelcomeCopyTitles, OnlyTryItAndAlsoPagesHaveOne)
{
    EXPECT_EQ(WelcomeCopy::title(5), "Hub");
    EXPECT_EQ(WelcomeCopy::title(8), "Window switcher");
    EXPECT_EQ(WelcomeCopy::title(9), "Dock previews");
    EXPECT_EQ(WelcomeCopy::title(11), "And also");
    // Pages without a title give an empty string, so a caller needs no optional here.
    EXPECT_EQ(WelcomeCopy::title(4), "");
    EXPECT_EQ(WelcomeCopy::title(12), "");
}

// One setup row in one state. A status of nullopt means that nothing is printed, while the spoken
// text is still expected.
struct RowCase {
    const char *name;
    Row row;
    S state;
    std::optional<QString> status;
    QString speech;
};

class WelcomeCopyRow : public testing::TestWithParam<RowCase>
{
};

TEST_P(WelcomeCopyRow, PrintsAndSpeaksByTheSameRules)
{
    EXPECT_EQ(WelcomeCopy::rowStatus(GetParam().row, GetParam().state), GetParam().status);
    EXPECT_EQ(WelcomeCopy::rowSpeech(GetParam().row, GetParam().state), GetParam().speech);
}

// Spoken text is built as name, state and then the action, if there is one: "Microphone, off in
// Settings, Open Settings". Waiting, On and Unavailable offer no action. While waiting,
// Accessibility prints a hint but Microphone prints nothing. The Stuck status is taken from
// StaleGrantCopy, so the row must show the same sentence as that function. The names become test
// names and must be unique, with letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Rows, WelcomeCopyRow,
    testing::Values(
        RowCase {"IdleAccessibilityContinues", Row::Accessibility, S::Idle, std::nullopt,
                 "Accessibility, not on yet, Continue"},
        RowCase {"IdleScreenRecordingContinues", Row::ScreenRecording, S::Idle, std::nullopt,
                 "Screen Recording, not on yet, Continue"},
        RowCase {"IdleMicrophone", Row::Microphone, S::Idle, std::nullopt, "Microphone, not on yet, Continue"},
        RowCase {"IdleSpeechModel", Row::SpeechModel, S::Idle, std::nullopt, "Speech model, not on yet, Download"},
        RowCase {"WaitingAccessibility", Row::Accessibility, S::Waiting,
                 QString("Turn on Ondrel in the list. This updates by itself."), "Accessibility, waiting"},
        RowCase {"WaitingMicrophone", Row::Microphone, S::Waiting, std::nullopt, "Microphone, waiting"},
        RowCase {"On", Row::Calendar, S::On, QString("On"), "Calendar, on"},
        RowCase {"Off", Row::Microphone, S::Off, QString("Off in Settings"),
                 "Microphone, off in Settings, Open Settings"},
        RowCase {"UnavailableOffersNothing", Row::Microphone, S::Unavailable, QString("Unavailable"),
                 "Microphone, unavailable"},
        RowCase {"Stuck", Row::Accessibility, S::Stuck, ferrick::permissions::StaleGrantCopy::alreadyOnLine(),
                 "Accessibility, not on yet, Open Settings"},
        RowCase {"NeedsReopen", Row::ScreenRecording, S::NeedsReopen, QString("Ondrel needs to reopen to finish"),
                 "Screen Recording, needs Ondrel to reopen, Reopen Ondrel"}),
    [](const auto &info) { return std::string(info.param.name); });

// Steps 4 to 12 count as past the modules page; 3 is too early and 13 is out of range. The order
// of the calls matters, because shouldTurnOnAt() changes the object: step 4 says yes, step 5 no,
// the false at step 6 arms it again, and step 7 says yes once more.
TEST(WelcomeDockPreviewsFlags, TurnOnOnceForAPersonWhoNeverChose)
{
    EXPECT_FALSE(WelcomeDockPreviews::isPastTheModulesPage(3));
    EXPECT_TRUE(WelcomeDockPreviews::isPastTheModulesPage(4));
    EXPECT_TRUE(WelcomeDockPreviews::isPastTheModulesPage(12));
    EXPECT_FALSE(WelcomeDockPreviews::isPastTheModulesPage(13));

    WelcomeDockPreviews fresh;
    EXPECT_FALSE(fresh.shouldTurnOnAt(3, true));
    EXPECT_TRUE(fresh.shouldTurnOnAt(4, true));
    EXPECT_FALSE(fresh.shouldTurnOnAt(5, true)) << "once per showing";
    EXPECT_FALSE(fresh.shouldTurnOnAt(6, false));
    EXPECT_TRUE(fresh.shouldTurnOnAt(7, true)) << "module off and on again turns it on again";

    // Built with true as its first value, the object must refuse at every step from 0 to 12, even
    // though the second argument is true each time.
    WelcomeDockPreviews chose {true, false};
    for (int step = 0; step <= 12; ++step)
        EXPECT_FALSE(chose.shouldTurnOnAt(step, true));
}

} // namespace
