/*
 * Exercises three pieces of the Codex limits code: the parser that turns app-server output into a
 * snapshot, the store that keeps one snapshot in a JSON file, and the policy that decides when to
 * ask again. Parser and policy are called as plain functions with the time passed in as a number,
 * so their tests need no files and no waiting. The store tests work on files in a LimitsTestTree
 * of their own. Dates in memory count from 1970, while the file holds them less
 * referenceDateOffset, so one reading shows different numbers on the two sides.
 */
#include "FerrickLimits/CodexAppServerRateLimitsParser.h"
#include "FerrickLimits/CodexAppServerSnapshotStore.h"
#include "LimitsTestTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ferrick::limits;
using ferrick::limits::test::LimitsTestTree;
namespace Parser = ferrick::limits::CodexAppServerRateLimitsParser;
namespace Policy = ferrick::limits::CodexAppServerRefreshPolicy;

namespace {

// Holds only the two members, without braces around them, so a test can drop it into a
// "rateLimits" object. The resetsAt of 0 shows that zero counts as a date and not as a missing
// field.
const char *completeWindows =
    R"("primary":{"usedPercent":42,"windowDurationMins":300,"resetsAt":0},"secondary":{"usedPercent":7.5,"windowDurationMins":10080,"resetsAt":1700000000})";

QByteArray answer(const QString &body)
{
    return body.toUtf8();
}

struct ParserCase {
    const char *name;
    const char *output;
    // When false, the two fields below are not looked at, because the test returns before it
    // reaches them.
    bool hasSnapshot;
    double primaryPercent = -1; // -1: no primary window expected
    bool hasSecondary = false;
};

class CodexAppServerRateLimitsParserTable : public ::testing::TestWithParam<ParserCase>
{
};

TEST_P(CodexAppServerRateLimitsParserTable, Answers)
{
    const ParserCase row = GetParam();
    // 2 is the request id to look for and 77 the time to stamp on the result. A line with id 1 or
    // with the string "2" therefore yields nothing.
    const auto snapshot = Parser::snapshot(QByteArray(row.output), 2, 77);
    ASSERT_EQ(snapshot.has_value(), row.hasSnapshot);
    // Rows that expect no snapshot end here, since everything below dereferences it.
    if (!snapshot)
        return;
    EXPECT_EQ(snapshot->measuredAt, 77);
    if (row.primaryPercent < 0)
        EXPECT_FALSE(snapshot->primary);
    else
        EXPECT_EQ(snapshot->primary->usedPercent, row.primaryPercent);
    EXPECT_EQ(snapshot->secondary.has_value(), row.hasSecondary);
}

// Together the rows fix the search order. Lines are tried from the top and the first usable answer
// ends the search, so 1 wins over a later 2, while an answer whose only window is malformed is
// passed over for the next line. Within an answer a "codex" entry takes the place of "rateLimits"
// even when it is incomplete, which gives nothing; only a missing entry falls back. A window
// without all its fields is dropped alone, so a good secondary survives a broken primary.
INSTANTIATE_TEST_SUITE_P(
    Outputs, CodexAppServerRateLimitsParserTable,
    ::testing::Values(
        ParserCase{"NotificationThenBlankThenAnswer",
                   "{\"method\":\"x\"}\n\n" R"({"id":2,"result":{"rateLimits":{"primary":{"usedPercent":42,"windowDurationMins":300,"resetsAt":0}}}})",
                   true, 42, false},
        ParserCase{"FirstOfTwoAnswersWins",
                   R"({"id":2,"result":{"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":1,"resetsAt":1}}}})" "\n"
                   R"({"id":2,"result":{"rateLimits":{"primary":{"usedPercent":2,"windowDurationMins":1,"resetsAt":1},"secondary":{"usedPercent":2,"windowDurationMins":1,"resetsAt":1}}}})",
                   true, 1, false},
        ParserCase{"StringIdIsSkipped", R"({"id":"2","result":{"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":1,"resetsAt":1}}}})",
                   false},
        ParserCase{"StringDurationIsSkipped",
                   R"({"id":2,"result":{"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":"1","resetsAt":1}}}})" "\n"
                   R"({"id":2,"result":{"rateLimits":{"primary":{"usedPercent":3,"windowDurationMins":1,"resetsAt":1}}}})",
                   true, 3, false},
        ParserCase{"ErrorStringWithResult", R"({"id":2,"error":"x","result":{"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":1,"resetsAt":1}}}})",
                   false},
        ParserCase{"ErrorNullIsRead", R"({"id":2,"error":null,"result":{"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":1,"resetsAt":1}}}})",
                   true, 1, false},
        ParserCase{"CodexEntryWins",
                   R"({"id":2,"result":{"rateLimitsByLimitId":{"codex":{"primary":{"usedPercent":9,"windowDurationMins":1,"resetsAt":1}}},"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":1,"resetsAt":1}}}})",
                   true, 9, false},
        ParserCase{"OtherKeysFallBack",
                   R"({"id":2,"result":{"rateLimitsByLimitId":{"other":{}},"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":1,"resetsAt":1}}}})",
                   true, 1, false},
        ParserCase{"EmptyByIdFallsBack",
                   R"({"id":2,"result":{"rateLimitsByLimitId":{},"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":1,"resetsAt":1}}}})",
                   true, 1, false},
        ParserCase{"IncompleteCodexEntryGivesNothing",
                   R"({"id":2,"result":{"rateLimitsByLimitId":{"codex":{"primary":{"usedPercent":9,"windowDurationMins":1}}},"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":1,"resetsAt":1}}}})",
                   false},
        ParserCase{"IncompletePrimaryKeepsSecondary",
                   R"({"id":2,"result":{"rateLimits":{"primary":{"usedPercent":9,"resetsAt":1},"secondary":{"usedPercent":2,"windowDurationMins":1,"resetsAt":1}}}})",
                   true, -1, true},
        ParserCase{"NoResult", R"({"id":2})", false},
        ParserCase{"OtherId", R"({"id":1,"result":{"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":1,"resetsAt":1}}}})", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CodexAppServerRateLimitsParser, ValuesPassThroughAndDatesCountFrom1970)
{
    // The %1 is filled with both windows, and the expected values are the same numbers: 7.5 keeps
    // its fraction and 1700000000 is not shifted, unlike in the stored file.
    const auto snapshot = Parser::snapshot(answer(QStringLiteral(R"({"id":2,"result":{"rateLimits":{%1}}})").arg(QLatin1String(completeWindows))), 2, 5);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->primary, (CodexLimitsWindow{42.0, 300, 0.0}));
    EXPECT_EQ(snapshot->secondary, (CodexLimitsWindow{7.5, 10080, 1700000000.0}));
}

// Store

TEST(CodexAppServerSnapshotStore, WritesCompactFileWithDatesFrom2001)
{
    LimitsTestTree tree;
    // The test makes no data/limits folder itself, so that is left to save, along with the
    // folder's mode checked below.
    const QString file = tree.path(QStringLiteral("data/limits/codex-app-server.json"));
    const CodexAppServerSnapshotStore store(file);
    const double reference = CodexAppServerSnapshotStore::referenceDateOffset;
    // Both dates are built on the offset, so the file should hold 100 and 3600 once the store has
    // subtracted it. The primary window is left empty to show that its key is omitted and not
    // written as null.
    const CodexLimitsSnapshot snapshot{std::nullopt, CodexLimitsWindow{12.5, 10080, reference + 3600}, reference + 100};
    store.save(snapshot);

    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // None of the stored names and numbers contains a space, so a single one would mean indented
    // or padded JSON.
    EXPECT_FALSE(text.contains(' '));
    EXPECT_FALSE(text.contains("primary"));
    EXPECT_TRUE(text.contains("\"measuredAt\":100"));
    EXPECT_TRUE(text.contains("\"resetsAt\":3600"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions to
    // compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(tree.path(QStringLiteral("data/limits"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Names that begin with a dot are listed only with QDir::Hidden; without it this check would
    // pass even if a temporary file were left behind.
    EXPECT_TRUE(QDir(tree.path(QStringLiteral("data/limits"))).entryList({QStringLiteral(".codex-limits-*")}, QDir::Hidden | QDir::Files).isEmpty());

    // Loading adds the offset back. The dates are whole seconds, which a double holds exactly, so
    // plain equality works.
    EXPECT_EQ(store.load(), snapshot);
}

TEST(CodexAppServerSnapshotStore, LoadsOnlyTheFormat)
{
    LimitsTestTree tree;
    const QString file = tree.path(QStringLiteral("s.json"));
    const CodexAppServerSnapshotStore store(file);
    EXPECT_FALSE(store.load());
    tree.write(QStringLiteral("s.json"), "");
    EXPECT_FALSE(store.load());
    // The window lacks resetsAt, and that refuses the whole file. Since a file with measuredAt
    // alone loads at the end of this test, the refusal comes from the broken window and not from
    // having no usable one.
    tree.write(QStringLiteral("s.json"), R"({"measuredAt":1,"primary":{"usedPercent":1,"windowMinutes":1}})");
    EXPECT_FALSE(store.load());
    // The window is complete here, so only the absent measuredAt can be the cause.
    tree.write(QStringLiteral("s.json"), R"({"primary":{"usedPercent":1,"windowMinutes":1,"resetsAt":1}})");
    EXPECT_FALSE(store.load());
    // An explicit null counts the same as a key left out.
    tree.write(QStringLiteral("s.json"), R"({"measuredAt":1,"primary":null,"secondary":{"usedPercent":1,"windowMinutes":2,"resetsAt":3}})");
    const auto loaded = store.load();
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->primary);
    EXPECT_EQ(loaded->secondary, (CodexLimitsWindow{1, 2, 3 + CodexAppServerSnapshotStore::referenceDateOffset}));
    tree.write(QStringLiteral("s.json"), R"({"measuredAt":1})");
    EXPECT_TRUE(store.load()) << "no window still loads";
}

TEST(CodexAppServerSnapshotStore, NeverWritesThroughALink)
{
    LimitsTestTree tree;
    const QString target = tree.write(QStringLiteral("elsewhere"), "keep");
    const QString file = tree.path(QStringLiteral("s.json"));
    ASSERT_TRUE(QFile::link(target, file));
    // The save has to leave both the link and its target alone. Writing through the link would
    // change "keep", and replacing the link with a regular file would leave a snapshot that loads,
    // which the last check rules out.
    CodexAppServerSnapshotStore(file).save(CodexLimitsSnapshot{std::nullopt, std::nullopt, 1});
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep");
    EXPECT_FALSE(CodexAppServerSnapshotStore(file).load());
}

// Refresh policy

struct DelayCase {
    const char *name;
    // Seconds since the user last did something; the expected delay is in seconds too.
    double sinceInteraction;
    bool lowPower;
    double delay;
};

class CodexAppServerRefreshPolicyDelay : public ::testing::TestWithParam<DelayCase>
{
};

TEST_P(CodexAppServerRefreshPolicyDelay, Interval)
{
    EXPECT_EQ(Policy::delay(GetParam().sinceInteraction, GetParam().lowPower), GetParam().delay);
}

// Each step includes its upper bound: 300 still gives 120 but 301 gives 300, and 14400 gives 900
// but 14400.5 gives 1800. Low power overrides the steps, so even one second after an interaction
// the delay is 1800.
INSTANTIATE_TEST_SUITE_P(Rows, CodexAppServerRefreshPolicyDelay,
                         ::testing::Values(DelayCase{"Just", 0, false, 120}, DelayCase{"At300", 300, false, 120},
                                           DelayCase{"At301", 301, false, 300}, DelayCase{"At3600", 3600, false, 300},
                                           DelayCase{"At14400", 14400, false, 900},
                                           DelayCase{"Beyond", 14400.5, false, 1800},
                                           DelayCase{"LowPower", 1, true, 1800}),
                         [](const auto &info) { return std::string(info.param.name); });

// The arguments are the present time, the last attempt, the last interaction, low power and the
// end of a pause. With no attempt and no pause a refresh is due at once.
TEST(CodexAppServerRefreshPolicy, IsDue)
{
    const double now = 10'000;
    EXPECT_TRUE(Policy::isDue(now, std::nullopt, std::nullopt, false, std::nullopt));
    EXPECT_FALSE(Policy::isDue(now, std::nullopt, std::nullopt, false, now + 1));
    EXPECT_TRUE(Policy::isDue(now, std::nullopt, std::nullopt, false, now)) << "a pause ending now is over";
    // The interaction 10 s ago gives a delay of 120, and exactly 120 s have passed, which is
    // enough; 119 in the next check is not.
    EXPECT_TRUE(Policy::isDue(now, now - 120, now - 10, false, std::nullopt));
    EXPECT_FALSE(Policy::isDue(now, now - 119, now - 10, false, std::nullopt));
    EXPECT_FALSE(Policy::isDue(now, now - 120, std::nullopt, true, std::nullopt)) << "low power needs 1800 s";
    EXPECT_TRUE(Policy::isDue(now, now - 120, std::nullopt, false, std::nullopt)) << "no interaction: 120 s";
    EXPECT_FALSE(Policy::isDue(now, now + 100, now, false, std::nullopt)) << "an attempt in the future";
    // The attempt that lay ahead above now lies (now + 220) - (now + 100) = 120 s back, so a clock
    // that was set back only postpones the refresh.
    EXPECT_TRUE(Policy::isDue(now + 220, now + 100, now + 220, false, std::nullopt));
}

} // namespace
