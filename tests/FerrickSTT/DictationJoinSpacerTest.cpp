/*
 * Checks when a dictated piece needs a space in front so that it does not run into the text before
 * it. The character before the caret is worked out from a field's value and caret position;
 * prefix() weighs it together with the new text, the last insertion, the time and the app.
 * deliver() puts that prefix on the text, hands it to a paste callback and updates the remembered
 * insertion from the outcome, so the calls in its test build on each other. A last test covers
 * pausing and resuming media around a recording.
 */
#include "FerrickSTT/DictationJoinSpacer.h"
#include "FerrickSTT/DictationMediaPause.h"

#include <gtest/gtest.h>

using namespace ferrick::stt;

namespace {

const QString appA = QStringLiteral("org.example.A");

struct CaretCase {
    const char *name;
    std::optional<QString> value;
    // Counted in UTF-16 units, as QString counts them, so an emoji takes two.
    std::optional<qint64> location;
    CaretNeighbor expected;
};

void PrintTo(const CaretCase &row, std::ostream *os)
{
    *os << row.name;
}

class CaretNeighborResolve : public ::testing::TestWithParam<CaretCase>
{
};

struct PrefixCase {
    const char *name;
    QString text;
    std::optional<DictationInsertion> last;
    double now;
    std::optional<QString> app;
    // What the caret callback returns. When it is unknown, the last remembered character decides
    // instead.
    CaretNeighbor caret;
    QString expected;
};

void PrintTo(const PrefixCase &row, std::ostream *os)
{
    *os << row.name;
}

class DictationJoinSpacerPrefix : public ::testing::TestWithParam<PrefixCase>
{
};

// The insertion is placed at time 1000, so a row's `now` of 1010 means ten seconds later. Pass
// std::nullopt as the app for an insertion whose target was not known.
DictationInsertion endedWith(const QString &last, std::optional<QString> app = appA)
{
    return DictationInsertion{last, 1000, std::move(app)};
}

CaretNeighbor before(const QString &c)
{
    return CaretNeighbor::character(c);
}

// For calls where the outcome matters but the delivered text does not.
DictationDeliveryOutcome pasted(const QString &)
{
    return DictationDeliveryOutcome::pastedAtCursor();
}

} // namespace

TEST_P(CaretNeighborResolve, ReadsTheCharacterBeforeTheCaret)
{
    const CaretCase &row = GetParam();
    EXPECT_EQ(CaretNeighbor::resolve(row.value, row.location), row.expected);
}

// In "a", emoji, "b" the emoji takes units 1 and 2. Location 2 cuts it in half and gives unknown;
// location 3 gives the whole emoji. In "xe" plus a combining accent, location 2 sits before the
// accent and gives the bare "e", while location 3 gives the letter with its accent.
INSTANTIATE_TEST_SUITE_P(
    Table, CaretNeighborResolve,
    ::testing::Values(
        CaretCase{"NoValue", std::nullopt, 0, CaretNeighbor::unknown()},
        CaretCase{"NoLocation", QStringLiteral("ab"), std::nullopt, CaretNeighbor::unknown()},
        CaretCase{"NegativeLocation", QStringLiteral("ab"), -1, CaretNeighbor::unknown()},
        CaretCase{"BeyondTheText", QStringLiteral("ab"), 3, CaretNeighbor::unknown()},
        CaretCase{"FieldStart", QStringLiteral("ab"), 0, CaretNeighbor::fieldStart()},
        CaretCase{"AtTheEnd", QStringLiteral("ab"), 2, before(QStringLiteral("b"))},
        CaretCase{"InsideASurrogatePair", QStringLiteral("a\U0001F600"), 2, CaretNeighbor::unknown()},
        CaretCase{"AfterASurrogatePair", QStringLiteral("a\U0001F600b"), 3, before(QStringLiteral("\U0001F600"))},
        CaretCase{"InsideACombiningSequence", QStringLiteral("xe\u0301"), 2, before(QStringLiteral("e"))},
        CaretCase{"AfterACombiningSequence", QStringLiteral("xe\u0301"), 3, before(QStringLiteral("e\u0301"))}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_P(DictationJoinSpacerPrefix, SpacesOnlyWhereTwoPiecesWouldRunTogether)
{
    const PrefixCase &row = GetParam();
    // Counts the callback's calls, so the row also checks that the caret is read at most once per
    // decision.
    int caretCalls = 0;
    const QString prefix = DictationJoinSpacer::prefix(row.text, row.last, row.now, row.app, [&] {
        ++caretCalls;
        return row.caret;
    });
    EXPECT_EQ(prefix, row.expected);
    EXPECT_LE(caretCalls, 1);
}

// The window is 180 seconds with its end excluded: from 1000, a `now` of 1179.9 still gets a space
// and 1180 does not. A time before the insertion gets none. A known caret beats the memory: after
// "x" a space is added although the remembered piece ended in a newline. Two ideographs join
// without a space, but Latin text after an ideograph takes one, unless the character before it is
// full-width punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, DictationJoinSpacerPrefix,
    ::testing::Values(
        PrefixCase{"SameAppTenSecondsLater", "Next", endedWith("."), 1010, appA, CaretNeighbor::unknown(), " "},
        PrefixCase{"NothingRemembered", "Next", std::nullopt, 1010, appA, CaretNeighbor::unknown(), ""},
        PrefixCase{"AfterExactlyTheWindow", "Next", endedWith("."), 1180, appA, CaretNeighbor::unknown(), ""},
        PrefixCase{"JustInsideTheWindow", "Next", endedWith("."), 1179.9, appA, CaretNeighbor::unknown(), " "},
        PrefixCase{"ClockWentBack", "Next", endedWith("."), 999, appA, CaretNeighbor::unknown(), ""},
        PrefixCase{"AnotherApp", "Next", endedWith("."), 1010, QStringLiteral("org.example.B"),
                   CaretNeighbor::unknown(), ""},
        PrefixCase{"RememberedAppUnknown", "Next", endedWith(".", std::nullopt), 1010, appA, CaretNeighbor::unknown(),
                   ""},
        PrefixCase{"StartsWithComma", ", then", endedWith("a"), 1010, appA, CaretNeighbor::unknown(), ""},
        PrefixCase{"StartsWithFullStop", ".", endedWith("a"), 1010, appA, CaretNeighbor::unknown(), ""},
        PrefixCase{"StartsWithOpeningBracket", "(aside)", endedWith("."), 1010, appA, CaretNeighbor::unknown(), " "},
        PrefixCase{"StartsWithCyrillic", "\u0434\u0430\u043B\u044C\u0448\u0435", endedWith("."), 1010, appA,
                   CaretNeighbor::unknown(), " "},
        PrefixCase{"CaretAtFieldStart", "Next", endedWith("."), 1010, appA, CaretNeighbor::fieldStart(), ""},
        PrefixCase{"CaretAfterLetterBeatsMemory", "Next", endedWith("\n"), 1010, appA, before("x"), " "},
        PrefixCase{"CaretAfterHyphen", "Next", endedWith("."), 1010, appA, before("-"), ""},
        PrefixCase{"CaretAfterNonBreakingHyphen", "Next", endedWith("."), 1010, appA, before("\u2011"), ""},
        PrefixCase{"CaretAfterSlash", "Next", endedWith("."), 1010, appA, before("/"), ""},
        PrefixCase{"CaretAfterAt", "Next", endedWith("."), 1010, appA, before("@"), ""},
        PrefixCase{"CaretAfterNumberSign", "Next", endedWith("."), 1010, appA, before("#"), ""},
        PrefixCase{"CaretAfterOpeningBracket", "Next", endedWith("."), 1010, appA, before("("), ""},
        PrefixCase{"CaretAfterOpeningGuillemet", "Next", endedWith("."), 1010, appA, before("\u00AB"), ""},
        PrefixCase{"CaretAfterNewline", "Next", endedWith("."), 1010, appA, before("\n"), ""},
        PrefixCase{"CaretAfterSpace", "Next", endedWith("."), 1010, appA, before(" "), ""},
        PrefixCase{"IdeographAfterIdeograph", "\u5B57", endedWith("."), 1010, appA, before("\u6F22"), ""},
        PrefixCase{"LatinAfterIdeograph", "Next", endedWith("."), 1010, appA, before("\u6F22"), " "},
        PrefixCase{"AfterIdeographicFullStop", "Next", endedWith("."), 1010, appA, before("\u3002"), ""},
        PrefixCase{"AfterFullWidthComma", "Next", endedWith("."), 1010, appA, before("\uFF0C"), ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The callback stands for a query that should be skipped when the answer is already known. A
// leading comma rules out a space by itself, and at 2000 the insertion from 1000 is long past the
// window, so neither call may reach it.
TEST(DictationJoinSpacer, AsksTheCaretOnlyWhenTheTextCouldTakeASpace)
{
    int caretCalls = 0;
    const auto caret = [&] {
        ++caretCalls;
        return CaretNeighbor::unknown();
    };
    DictationJoinSpacer::prefix(QStringLiteral(", and"), endedWith("."), 1010, appA, caret);
    DictationJoinSpacer::prefix(QStringLiteral("Next"), endedWith("."), 2000, appA, caret);
    EXPECT_EQ(caretCalls, 0);
}

TEST(DictationJoinSpacer, RemembersWhatWasPastedAndForgetsOtherwise)
{
    // One spacer is used for the whole sequence, and each step starts from the memory the one
    // before it left. The first flag passed to deliver() says whether pasting is on, the second
    // whether Return is pressed after the paste.
    DictationJoinSpacer spacer;
    QStringList delivered;
    const auto recording = [&](const QString &full) {
        delivered << full;
        return DictationDeliveryOutcome::pastedAtCursor();
    };
    const auto unknownCaret = [] { return CaretNeighbor::unknown(); };

    spacer.deliver(QStringLiteral("First."), 1000, appA, true, false, unknownCaret, recording);
    spacer.deliver(QStringLiteral("Second."), 1010, appA, true, false, unknownCaret, recording);
    // The first piece has nothing before it and goes out unchanged. The second comes ten seconds
    // later in the same app after a full stop, so the space is part of the text handed to the
    // callback.
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("First."), QStringLiteral(" Second.")}));
    // Just the last character is kept, not the text, with the time and app of the newest paste.
    EXPECT_EQ(spacer.lastInsertion(), (DictationInsertion{QStringLiteral("."), 1010, appA}));

    // Return after the paste: the next piece starts a new line and takes no space.
    spacer.deliver(QStringLiteral("Third"), 1020, appA, true, true, unknownCaret, recording);
    // The Return counts as the last thing inserted, so the newline replaces the "d" of "Third".
    EXPECT_EQ(spacer.lastInsertion()->lastCharacter, QStringLiteral("\n"));
    spacer.deliver(QStringLiteral("Fourth"), 1030, appA, true, false, unknownCaret, recording);
    EXPECT_EQ(delivered.last(), QStringLiteral("Fourth"));

    // An empty piece leaves the memory alone.
    const auto memory = spacer.lastInsertion();
    spacer.deliver(QString(), 1040, appA, true, false, unknownCaret, recording);
    EXPECT_EQ(spacer.lastInsertion(), memory);

    // Left on the clipboard: forgotten.
    spacer.deliver(QStringLiteral("Fifth"), 1050, appA, true, false, unknownCaret, [](const QString &) {
        return DictationDeliveryOutcome::leftOnClipboard(DictationDeliveryOutcome::Reason::NowhereToPaste);
    });
    EXPECT_FALSE(spacer.lastInsertion());

    // Pasting off: no prefix and nothing remembered.
    spacer.deliver(QStringLiteral("Sixth"), 1060, appA, true, false, unknownCaret, recording);
    // "Sixth" has just filled the memory, so the empty memory below shows that this call cleared
    // it.
    spacer.deliver(QStringLiteral("Seventh"), 1070, appA, false, false, unknownCaret, recording);
    EXPECT_EQ(delivered.last(), QStringLiteral("Seventh"));
    EXPECT_FALSE(spacer.lastInsertion());

    spacer.deliver(QStringLiteral("Eighth."), 1080, appA, true, false, unknownCaret, pasted);
    // Drops the memory even though the paste before it succeeded and is recent.
    spacer.forgetLine();
    EXPECT_FALSE(spacer.lastInsertion());
}

TEST(DictationMediaPause, ResumesOnlyWhatItPausedAndOnlyIfStillPaused)
{
    using Action = DictationMediaPause::Action;
    DictationMediaPause pause;
    // Both flags must be true for a pause; the calls further down turn off one at a time.
    EXPECT_EQ(pause.recordingStarted(true, true), Action::Pause);
    // The flag tells whether media is playing when the recording stops. False means it is still
    // paused, so it may be resumed.
    EXPECT_EQ(pause.recordingStopped(false), Action::Resume);

    EXPECT_EQ(pause.recordingStarted(true, true), Action::Pause);
    EXPECT_EQ(pause.recordingStopped(true), Action::Nothing) << "the person started playback again";

    // No pause was made here, so the stop that follows must not resume anything, even with media
    // silent. This also shows that the earlier pause was not carried over.
    EXPECT_EQ(pause.recordingStarted(false, true), Action::Nothing);
    EXPECT_EQ(pause.recordingStopped(false), Action::Nothing);
    EXPECT_EQ(pause.recordingStarted(true, false), Action::Nothing);
    EXPECT_EQ(pause.recordingStopped(false), Action::Nothing);
    EXPECT_FALSE(pause.pausedByUs);
}
