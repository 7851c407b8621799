/*
 * Pins the rules applied after a dictation is pasted: whether the paste counts as confirmed,
 * whether Return may follow, whether and when the old clipboard comes back, and what the failure
 * card says. The rules are called as plain functions on literal inputs. The tracker is the
 * exception: it is built, fed one check at a time and compared after each one. Its states are also
 * inputs to the Return rule, and the list of check delays is an input to the restore timing.
 */
#include "FerrickSTT/DictationClipboardRestorePolicy.h"
#include "FerrickSTT/PasteFailureCard.h"
#include "FerrickSTT/PasteVerification.h"
#include "FerrickSTT/PasteVerificationRestoreTiming.h"
#include "FerrickSTT/PasteVerificationTracker.h"
#include "FerrickSTT/ReturnAfterPastePolicy.h"

#include <gtest/gtest.h>

using namespace ferrick::stt;

namespace {

using State = PasteVerificationState;
// An empty optional means the field could not be read, which differs from a field read as an empty
// string.
const std::optional<QString> unreadable;

struct Check {
    bool confirmed;
    bool readable;
};

struct TrackerCase {
    const char *name;
    std::vector<Check> checks;
    // Holds one expected state per entry of checks, in the same order.
    std::vector<State> statesAfterEach;
    bool allowsRestore;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of its raw bytes.
void PrintTo(const TrackerCase &row, std::ostream *os)
{
    *os << row.name;
}

class PasteVerificationTrackerTable : public ::testing::TestWithParam<TrackerCase>
{
};

} // namespace

TEST(PasteVerification, ConfirmedOnlyWhenTheFieldChangedAndHoldsTheText)
{
    using PasteVerification::confirmed;
    const QString text = QStringLiteral("hello");
    EXPECT_TRUE(confirmed(QString(), unreadable, unreadable)) << "an empty text needs no look";
    // A field that cannot be read afterwards confirms nothing, even when it was readable before.
    EXPECT_FALSE(confirmed(text, QStringLiteral("a"), unreadable));
    EXPECT_FALSE(confirmed(text, QStringLiteral("hello"), QStringLiteral("hello")))
        << "an unchanged field that already held the text";
    // An unreadable field before the paste counts as changed, so holding the text afterwards is
    // enough.
    EXPECT_TRUE(confirmed(text, unreadable, QStringLiteral("say hello")));
    EXPECT_TRUE(confirmed(text, QStringLiteral("say "), QStringLiteral("say hello!")));
    // The field changed here, but the search is case-sensitive, so "Hello" is not "hello".
    EXPECT_FALSE(confirmed(text, QStringLiteral("say "), QStringLiteral("say Hello")));
    EXPECT_EQ(PasteVerification::checkDelaysSeconds(), (std::vector<double>{0.15, 0.35, 1.0}));
}

TEST_P(PasteVerificationTrackerTable, MovesOneWay)
{
    const TrackerCase &row = GetParam();
    // Three checks are the tracker's limit, so an unconfirmed paste stays Pending until the third
    // one settles it.
    PasteVerificationTracker tracker(3);
    // The loop indexes both lists with one counter, so unequal lengths have to stop the case here.
    ASSERT_EQ(row.checks.size(), row.statesAfterEach.size());
    for (std::size_t i = 0; i < row.checks.size(); ++i) {
        tracker.recordCheck(row.checks[i].confirmed, row.checks[i].readable);
        EXPECT_EQ(tracker.state(), row.statesAfterEach[i]) << "after check " << i + 1;
    }
    EXPECT_EQ(tracker.allowsClipboardRestore(), row.allowsRestore);
}

// Without a confirmation the third check settles on Failed if a check could read the field, and on
// Unverifiable if none could. Of the three end states only Failed holds the clipboard restore
// back.
INSTANTIATE_TEST_SUITE_P(
    Table, PasteVerificationTrackerTable,
    ::testing::Values(
        TrackerCase{"ConfirmedAtFirstCheckIsFinal",
                    {{true, true}, {false, true}, {false, true}},
                    {State::Confirmed, State::Confirmed, State::Confirmed},
                    true},
        TrackerCase{"NeverReadableIsUnverifiable",
                    {{false, false}, {false, false}, {false, false}},
                    {State::Pending, State::Pending, State::Unverifiable},
                    true},
        TrackerCase{"ReadableOnceWithoutTheTextFails",
                    {{false, false}, {false, false}, {false, true}},
                    {State::Pending, State::Pending, State::Failed},
                    false},
        TrackerCase{"ConfirmedAtTheLastCheck",
                    {{false, true}, {false, true}, {true, true}},
                    {State::Pending, State::Pending, State::Confirmed},
                    true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReturnAfterPastePolicy, NeverAfterAFailedPasteOrWhenNotPasted)
{
    const auto pasted = DictationDeliveryOutcome::pastedAtCursor();
    using ReturnAfterPastePolicy::shouldPressReturn;
    // No state at all, Pending and Unverifiable let Return through; only a known failure stops it.
    EXPECT_TRUE(shouldPressReturn(true, pasted, std::nullopt));
    EXPECT_TRUE(shouldPressReturn(true, pasted, State::Pending));
    EXPECT_TRUE(shouldPressReturn(true, pasted, State::Unverifiable));
    EXPECT_FALSE(shouldPressReturn(true, pasted, State::Failed));
    // The first argument is a precondition, so even a confirmed paste gets no Return without it.
    EXPECT_FALSE(shouldPressReturn(false, pasted, State::Confirmed));
    EXPECT_FALSE(shouldPressReturn(
        true, DictationDeliveryOutcome::leftOnClipboard(DictationDeliveryOutcome::Reason::PastingOff), std::nullopt));
}

TEST(PasteVerificationRestoreTiming, RestoreComesAfterTheLastCheck)
{
    const std::vector<double> checks = PasteVerification::checkDelaysSeconds();
    using PasteVerificationRestoreTiming::restoreDelaySeconds;
    // The last check at 1.0 plus the margin of 0.1 gives 1.1, which is later than the usual 0.45.
    EXPECT_DOUBLE_EQ(restoreDelaySeconds(true, 0.45, checks, 0.1), 1.1);
    EXPECT_DOUBLE_EQ(restoreDelaySeconds(false, 0.45, checks, 0.1), 0.45);
    // The result is the larger of the two times, so a usual delay of 2.0 is not shortened to 1.1.
    EXPECT_DOUBLE_EQ(restoreDelaySeconds(true, 2.0, checks, 0.1), 2.0);
    EXPECT_DOUBLE_EQ(restoreDelaySeconds(true, 0.45, {}, 0.1), 0.45);
    EXPECT_DOUBLE_EQ(restoreDelaySeconds(true, 0.45, {1.0, 0.15}, 0.1), 1.1) << "the largest check, not the last listed";
}

TEST(DictationClipboardRestorePolicy, OnlyAfterAPasteNobodyCopiedOver)
{
    const auto pasted = DictationDeliveryOutcome::pastedAtCursor();
    using DictationClipboardRestorePolicy::shouldRestore;
    EXPECT_TRUE(shouldRestore(pasted, false, 7, 7));
    EXPECT_FALSE(shouldRestore(pasted, false, 7, 8)) << "a copy since the dictation's write";
    // The counts match, so the second argument alone forbids the restore.
    EXPECT_FALSE(shouldRestore(pasted, true, 7, 7));
    EXPECT_FALSE(shouldRestore(DictationDeliveryOutcome::leftOnClipboard(DictationDeliveryOutcome::Reason::NoPasteKey),
                               false, 7, 7));
}

TEST(PasteFailureCard, SaysWhereTheTextIs)
{
    EXPECT_EQ(PasteFailureCard::message(true), QStringLiteral("Text wasn't inserted \u2014 press Ctrl+V to paste it yourself"));
    EXPECT_EQ(PasteFailureCard::message(false), QStringLiteral("Text wasn't inserted, and it's no longer on your clipboard"));
    // With no answer about the clipboard the card makes no claim about it.
    EXPECT_EQ(PasteFailureCard::message(std::nullopt), QStringLiteral("Text wasn't inserted"));
}
