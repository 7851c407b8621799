/*
 * Checks what happens to dictated text once it is ready: whether it is pasted at the cursor or
 * left on the clipboard, and what the user is told. The classifier sorts the focused element into
 * writable, not writable or unknown; the plan combines that with the pasting setting, the
 * permission to post keys and the presence of a paste key. The outcome then supplies the notices.
 * The settings themselves are checked for a strict JSON round trip.
 */
#include "FerrickSTT/DictationDelivery.h"
#include "FerrickSTT/FocusedTextClassifier.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace ferrick::stt;

namespace {

using Reason = DictationDeliveryOutcome::Reason;
using T = FocusedTextTarget;

struct PlanCase {
    const char *name;
    bool pastes;
    T focus;
    bool canPost;
    bool keyFound;
    DictationDeliveryOutcome expected;
};

void PrintTo(const PlanCase &row, std::ostream *os)
{
    *os << row.name;
}

class DictationDeliveryPlan : public ::testing::TestWithParam<PlanCase>
{
};

} // namespace

TEST_P(DictationDeliveryPlan, FirstMatchingRuleDecides)
{
    const PlanCase &row = GetParam();
    // Whether the text stays on the clipboard must not influence the plan, so each row is run with
    // both values.
    for (const bool keeps : {false, true}) {
        const DictationDelivery delivery{row.pastes, keeps};
        EXPECT_EQ(delivery.plan(row.focus, row.canPost, row.keyFound), row.expected) << "keepsInClipboard=" << keeps;
    }
}

// The rows fix the order of the rules: pasting off, then no permission, then an unwritable focus,
// then no paste key. For example, NoTrustBeforeUnwritableFocus breaks two rules at once and must
// report the permission. An unknown focus is not a reason to hold back, so it is pasted into.
INSTANTIATE_TEST_SUITE_P(
    Table, DictationDeliveryPlan,
    ::testing::Values(
        PlanCase{"PastingOffWinsOverEverything", false, T::Writable, true, true,
                 DictationDeliveryOutcome::leftOnClipboard(Reason::PastingOff)},
        PlanCase{"PastingOffWithoutTrust", false, T::NotWritable, false, false,
                 DictationDeliveryOutcome::leftOnClipboard(Reason::PastingOff)},
        PlanCase{"NoTrustBeforeUnwritableFocus", true, T::NotWritable, false, true,
                 DictationDeliveryOutcome::leftOnClipboard(Reason::NoAccessibility)},
        PlanCase{"UnwritableFocus", true, T::NotWritable, true, true,
                 DictationDeliveryOutcome::leftOnClipboard(Reason::NowhereToPaste)},
        PlanCase{"UnknownFocusIsPastedInto", true, T::Unknown, true, true, DictationDeliveryOutcome::pastedAtCursor()},
        PlanCase{"WritableFocus", true, T::Writable, true, true, DictationDeliveryOutcome::pastedAtCursor()},
        PlanCase{"NoPasteKey", true, T::Writable, true, false,
                 DictationDeliveryOutcome::leftOnClipboard(Reason::NoPasteKey)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FocusedTextClassifier, SettableValueOrTextAttributeBeatsTheRole)
{
    using FocusedTextClassifier::classify;
    // The flags after the role are a settable value and a text attribute. Either one makes the
    // element writable, even for a button; with neither, the role decides, and a role such as
    // AXGroup that settles nothing gives unknown.
    EXPECT_EQ(classify(QStringLiteral("AXButton"), true, false), T::Writable);
    EXPECT_EQ(classify(QStringLiteral("AXButton"), false, false), T::NotWritable);
    EXPECT_EQ(classify(QStringLiteral("AXGroup"), false, true), T::Writable);
    EXPECT_EQ(classify(QStringLiteral("AXGroup"), false, false), T::Unknown);
    EXPECT_EQ(classify(QStringLiteral("AXTextArea"), false, false), T::Writable);
    // Exact names, with case.
    EXPECT_EQ(classify(QStringLiteral("axbutton"), false, false), T::Unknown);

    // One text attribute among the names is enough, and it is matched with case.
    EXPECT_TRUE(FocusedTextClassifier::bearsText({QStringLiteral("AXRole"), QStringLiteral("AXSelectedTextRange")}));
    EXPECT_FALSE(FocusedTextClassifier::bearsText({}));
    EXPECT_FALSE(FocusedTextClassifier::bearsText({QStringLiteral("axselectedtextrange")}));
}

TEST(DictationDeliveryOutcome, NoticesOnlyWhereTheTextWasNotPasted)
{
    for (const Reason reason : {Reason::PastingOff, Reason::NowhereToPaste, Reason::NoAccessibility, Reason::NoPasteKey}) {
        const auto left = DictationDeliveryOutcome::leftOnClipboard(reason);
        EXPECT_TRUE(left.spokenNotice().has_value());
        // The text was left on the clipboard on purpose, so there is no lost restore to report,
        // even with the arguments that produce the notice for a pasted outcome.
        EXPECT_FALSE(left.lostRestoreNotice(true, false));
    }
    EXPECT_EQ(DictationDeliveryOutcome::leftOnClipboard(Reason::NoAccessibility).spokenNotice(),
              QStringLiteral("Copied \u2014 turn on Accessibility"));

    const auto pasted = DictationDeliveryOutcome::pastedAtCursor();
    EXPECT_FALSE(pasted.spokenNotice());
    // Of the three argument pairs tried on a pasted outcome, only true with false gives the
    // notice.
    EXPECT_EQ(pasted.lostRestoreNotice(true, false), QStringLiteral("Clipboard not restored"));
    EXPECT_FALSE(pasted.lostRestoreNotice(true, true));
    EXPECT_FALSE(pasted.lostRestoreNotice(false, false));
    EXPECT_EQ(DictationDeliveryOutcome::leftOnClipboard(Reason::NoPasteKey).description(),
              QStringLiteral("leftOnClipboard(noPasteKey)"));
}

TEST(DictationDelivery, JsonNeedsBothKeys)
{
    // The two values differ, so keys mixed up between writing and reading would break the
    // comparison.
    const DictationDelivery delivery{false, true};
    EXPECT_EQ(DictationDelivery::fromJson(delivery.toJson()), delivery);
    const auto parse = [](const char *json) {
        return DictationDelivery::fromJson(QJsonDocument::fromJson(json).object());
    };
    EXPECT_FALSE(parse(R"({"pastesAtCursor": true})"));
    EXPECT_FALSE(parse(R"({"keepsInClipboard": false})"));
    // A number is not taken for a boolean: 1 makes the whole object unreadable rather than
    // counting as true. Unknown keys, as in the last case, are ignored.
    EXPECT_FALSE(parse(R"({"pastesAtCursor": 1, "keepsInClipboard": false})"));
    EXPECT_EQ(parse(R"({"pastesAtCursor": true, "keepsInClipboard": false, "extra": 3})"),
              (DictationDelivery{true, false}));
}
