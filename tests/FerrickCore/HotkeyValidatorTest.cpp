/*
 * Covers the path of a recorded shortcut: key codes become names, a name and modifiers become a
 * normalised combination, and the validator accepts it or gives a reason to speak, and can offer
 * other chords. Normalising carries the rest, since the reserved and the taken chords are hashes
 * looked up by combination. The rules run in a fixed order, so a chord that breaks two of them
 * gets one known reason. Suggestions come from a fixed list, with taken and replaced chords left
 * out.
 */
#include "FerrickCore/HotkeyKeyNames.h"
#include "FerrickCore/HotkeyValidator.h"

#include <gtest/gtest.h>

using namespace ferrick::core;

namespace {

constexpr ModifierFlags shift = ModifierFlags::shift;
constexpr ModifierFlags control = ModifierFlags::control;
constexpr ModifierFlags option = ModifierFlags::option;
constexpr ModifierFlags command = ModifierFlags::command;

HotkeyCombination chord(const char *key, ModifierFlags modifiers)
{
    return HotkeyCombination(QString::fromUtf8(key), modifiers);
}

} // namespace

TEST(HotkeyKeyNamesTest, NamesAndCodesRoundTripForEveryRecordableKey)
{
    // The codes do not follow the alphabet (A is 0, B is 11), so neither direction can be worked
    // out by arithmetic.
    const struct {
        quint16 code;
        const char *name;
    } table[] = {{0, "A"}, {11, "B"}, {45, "N"}, {6, "Z"}, {18, "1"}, {29, "0"}, {25, "9"}, {49, "Space"},
                 {48, "Tab"}, {36, "Return"}, {51, "Delete"}, {53, "Escape"}, {123, "Left"}, {126, "Up"}};
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HotkeyKeyNames::name(row.code), QString::fromUtf8(row.name));
        EXPECT_EQ(HotkeyKeyNames::keyCode(QString::fromUtf8(row.name)), row.code);
    }
    // Counts the codes that do not fall back to the "Key n" form, so a name added or lost by
    // accident shows up. 26 letters, ten digits, five keys such as Space and Return, and four
    // arrows make 45.
    int known = 0;
    for (int code = 0; code <= 200; ++code)
        known += !HotkeyKeyNames::name(quint16(code)).startsWith(QStringLiteral("Key "));
    EXPECT_EQ(known, 45);
}

TEST(HotkeyKeyNamesTest, LooksNamesUpInAnyCaseAndNamesUnknownCodes)
{
    EXPECT_EQ(HotkeyKeyNames::keyCode(QStringLiteral("space")), 49);
    EXPECT_EQ(HotkeyKeyNames::keyCode(QStringLiteral("SPACE")), 49);
    EXPECT_EQ(HotkeyKeyNames::keyCode(QStringLiteral("escape")), 53);
    // A name that is not known gives an empty optional, as does an empty string. A code of 0 could
    // not stand for "none", because it is the code of A.
    EXPECT_EQ(HotkeyKeyNames::keyCode(QStringLiteral("F1")), std::nullopt);
    EXPECT_EQ(HotkeyKeyNames::keyCode(QString()), std::nullopt);
    EXPECT_EQ(HotkeyKeyNames::name(50), QStringLiteral("Key 50"));
    EXPECT_EQ(HotkeyKeyNames::name(122), QStringLiteral("Key 122"));
}

TEST(HotkeyCombinationTest, NormalisesKeyAndModifiers)
{
    // Caps Lock and Fn are dropped and the key is put in capitals when the combination is made, so
    // different spellings of one chord compare equal.
    const auto a = chord("space", command | ModifierFlags::capsLock | ModifierFlags::function);
    EXPECT_EQ(a.key(), QStringLiteral("SPACE"));
    EXPECT_EQ(a.modifiers(), command);
    EXPECT_EQ(a, chord("SPACE", command));
    EXPECT_NE(a, chord("SPACE", command | shift));
    // Equal combinations must hash alike, or QHash would miss them in the taken and reserved
    // tables.
    EXPECT_EQ(qHash(a), qHash(chord("Space", command)));
}

TEST(HotkeyCombinationTest, DisplayAndSpokenFormsNameLinuxKeysInCtrlAltShiftSuperOrder)
{
    // A set of flags has no order of its own, so the texts must bring one: whatever order the
    // flags are joined in, the same string comes out.
    const auto all = chord("d", command | shift | option | control);
    EXPECT_EQ(all.displayString(), QStringLiteral("Ctrl+Alt+Shift+Super+D"));
    EXPECT_EQ(all.spokenDescription(), QStringLiteral("Control Alt Shift Super D"));
    EXPECT_EQ(chord("Space", command).displayString(), QStringLiteral("Super+Space"));
    EXPECT_EQ(chord("x", {}).spokenDescription(), QStringLiteral("X"));
}

// An empty `expected` means that the chord may be used; `reason` is then not looked at.
struct RejectionRow {
    const char *name;
    HotkeyCombination combination;
    std::optional<HotkeyRejection> expected;
    QString reason;
};

/// Test names and failure messages show the row's name.
void PrintTo(const RejectionRow &row, std::ostream *out) { *out << row.name; }

class HotkeyValidatorRejectionTest : public ::testing::TestWithParam<RejectionRow> {
};

TEST_P(HotkeyValidatorRejectionTest, DecidesFirstMatchingRule)
{
    // Super+D is both reserved and taken, which lets a row show which of the two rules speaks
    // first.
    const QHash<HotkeyCombination, QString> taken = {
        {chord("N", option | command), QStringLiteral("Notes")},
        {chord("D", command), QStringLiteral("Desktop twin")},
    };
    const auto &row = GetParam();
    const auto rejection = HotkeyValidator::rejection(row.combination, taken);
    EXPECT_EQ(rejection, row.expected);
    if (rejection) {
        EXPECT_EQ(rejection->spokenReason(), row.reason);
    }
}

// Rows where two rules apply fix the order. Shift with F1 lacks a modifier and has an unsupported
// key, and the modifier rule answers; with Super added, the key rule does. Super+D is reserved and
// taken, and the reserved rule answers. Caps Lock with Shift counts as Shift alone, because Caps
// Lock is dropped when the combination is made.
INSTANTIATE_TEST_SUITE_P(
    Table, HotkeyValidatorRejectionTest,
    ::testing::Values(
        RejectionRow{"SuperSpaceSwitchesTheInputSource", chord("Space", command), HotkeyRejection::reservedBySystem("switching the input source"),
                     "The system uses this for switching the input source"},
        RejectionRow{"ControlOptionCommandSpaceIsFree", chord("Space", control | option | command), std::nullopt, {}},
        RejectionRow{"ShiftAloneNeedsModifierBeforeKeyLookup", chord("F1", shift), HotkeyRejection::needsModifier(),
                     "Needs Super, Alt or Ctrl \u2014 Shift alone is how a capital letter is typed"},
        RejectionRow{"NoModifierAtAll", chord("V", {}), HotkeyRejection::needsModifier(),
                     "Needs Super, Alt or Ctrl \u2014 Shift alone is how a capital letter is typed"},
        RejectionRow{"UnknownKey", chord("f1", shift | command), HotkeyRejection::keyNotSupported("F1"),
                     "F1 can't be recorded yet \u2014 use a letter, a digit, Space, Tab or an arrow"},
        RejectionRow{"ReservedWinsOverTaken", chord("D", command),
                     HotkeyRejection::reservedBySystem("showing the desktop"), "The system uses this for showing the desktop"},
        RejectionRow{"TakenByOurOwn", chord("n", option | command), HotkeyRejection::usedByOurOwn("Notes"),
                     "Already used for Notes"},
        RejectionRow{"LockScreenChord", chord("l", control | option), HotkeyRejection::reservedBySystem("locking the screen"),
                     "The system uses this for locking the screen"},
        RejectionRow{"ShiftSuperDigitIsNoLinuxBinding", chord("4", shift | command), std::nullopt, {}},
        RejectionRow{"CapsLockDoesNotCountAsModifier", chord("D", ModifierFlags::capsLock | shift),
                     HotkeyRejection::needsModifier(),
                     "Needs Super, Alt or Ctrl \u2014 Shift alone is how a capital letter is typed"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HotkeyValidatorTest, ReservedChordsAreTheLinuxDesktopsDefaultBindings)
{
    const struct {
        const char *key;
        ModifierFlags modifiers;
        const char *use;
    } table[] = {
        {"space", command, "switching the input source"},
        {"SPACE", shift | command, "switching the input source"},
        {"Tab", command, "switching apps"},
        {"Tab", shift | command, "switching apps"},
        {"H", command, "hiding a window"},
        {"Up", command, "maximising a window"},
        {"Down", command, "restoring a window"},
        {"Left", command, "tiling a window to the left"},
        {"Right", command, "tiling a window to the right"},
        {"A", command, "showing the apps"},
        {"V", command, "showing the notifications"},
        {"M", command, "showing the notifications"},
        {"d", command, "showing the desktop"},
        {"W", command, "the overview of all windows"},
        {"L", command, "locking the screen"},
        {"L", control | option, "locking the screen"},
        {"T", control | option, "opening a terminal"},
        {"escape", control | option, "ending a program that no longer answers"},
        {"Left", control | option, "switching workspaces"},
        {"Right", control | option, "switching workspaces"},
    };
    // The loop below finds a wrong or missing entry but not an extra one. The equal size rules
    // that out, as the 20 rows are distinct chords.
    EXPECT_EQ(HotkeyValidator::systemReserved().size(), qsizetype(std::size(table)));
    for (const auto &row : table) {
        SCOPED_TRACE(HotkeyCombination(QString::fromUtf8(row.key), row.modifiers).displayString().toStdString());
        // value() gives an empty string for a chord that is not in the table, so a missing entry
        // fails here too.
        EXPECT_EQ(HotkeyValidator::systemReserved().value(chord(row.key, row.modifiers)), QString::fromUtf8(row.use));
    }
    // Ondrel's own default chords and the window switcher's stay free.
    for (const auto &own : {chord("D", control | option), chord("V", shift | command), chord("N", option | command),
                            chord("Space", control | option | command), chord("Tab", option)})
        EXPECT_FALSE(HotkeyValidator::systemReserved().contains(own)) << own.displayString().toStdString();
}

TEST(HotkeyValidatorTest, SuggestionsSkipTakenAndReplacedChordsAndRespectLimit)
{
    const QHash<HotkeyCombination, QString> takenControlOptionD = {{chord("D", control | option), QStringLiteral("Dictation")}};
    // The list holds five chords. Shift+Super+D is the one being replaced and Ctrl+Alt+D is taken,
    // so the remaining three fill the line.
    EXPECT_EQ(HotkeyValidator::suggestionLine(chord("D", shift | command), takenControlOptionD),
              QStringLiteral("Try Ctrl+Alt+Super+D, Shift+Super+J, Alt+Super+Y"));
    // Alt+Super+N is not on the list, so nothing is left out and the line stops after the first
    // three.
    EXPECT_EQ(HotkeyValidator::suggestionLine(chord("N", option | command), {}),
              QStringLiteral("Try Ctrl+Alt+D, Ctrl+Alt+Super+D, Shift+Super+D"));
    EXPECT_TRUE(HotkeyValidator::suggestions(chord("N", option | command), {}, 0).isEmpty());
    EXPECT_TRUE(HotkeyValidator::suggestions(chord("N", option | command), {}, -2).isEmpty());
    // A limit of ten is more than the list has, so it gives the five there are.
    EXPECT_EQ(HotkeyValidator::suggestions(chord("N", option | command), {}, 10).size(), 5);

    QHash<HotkeyCombination, QString> allTaken;
    for (const auto &c : HotkeyValidator::measuredToArrive())
        allTaken.insert(c, QStringLiteral("x"));
    // With nothing left to offer there is no line at all, rather than a bare "Try".
    EXPECT_EQ(HotkeyValidator::suggestionLine(chord("N", option | command), allTaken), std::nullopt);
}
