/*
 * Tests the reader that returns the last bytes of a file, and the equality of the states that
 * limit readings produce. The reader tests work on real files in a temporary tree and tell an
 * empty result, which is a successful read, from no result at all. The equality tests need no
 * files: they build states directly and change one part at a time.
 */
#include "FerrickLimits/LimitsReadings.h"
#include "FerrickLimits/LimitsTailReading.h"
#include "LimitsTestTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace ferrick::limits;
using ferrick::limits::test::LimitsTestTree;

namespace {

// One row of the size table. `expectedBytes` is the smaller of `fileBytes` and `maxBytes`: 1000
// bytes with a limit of 64 give 64, and 10 bytes with the same limit give 10.
struct TailCase {
    const char *name;
    qsizetype fileBytes;
    qint64 maxBytes;
    qsizetype expectedBytes;
};

class LiveLimitsTailReaderTable : public ::testing::TestWithParam<TailCase>
{
};

TEST_P(LiveLimitsTailReaderTable, ReadsTheLastBytes)
{
    const TailCase row = GetParam();
    LimitsTestTree tree;
    QByteArray content;
    for (qsizetype i = 0; i < row.fileBytes; ++i)
        content += char('a' + i % 26);
    const QString file = tree.write(QStringLiteral("f.jsonl"), content);
    const auto tail = LiveLimitsTailReader().tail(file, row.maxBytes);
    // A result is required even for the empty file and for a limit of zero; both give an empty
    // byte array, not std::nullopt.
    ASSERT_TRUE(tail.has_value());
    EXPECT_EQ(*tail, content.right(row.expectedBytes));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LiveLimitsTailReaderTable,
                         ::testing::Values(TailCase{"Shorter", 10, 64, 10}, TailCase{"Exact", 64, 64, 64},
                                           TailCase{"Longer", 1000, 64, 64}, TailCase{"Empty", 0, 64, 0},
                                           TailCase{"ZeroMax", 100, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LiveLimitsTailReader, MissingUnreadableAndPipeGiveNothing)
{
    LimitsTestTree tree;
    LiveLimitsTailReader reader;
    EXPECT_FALSE(reader.tail(tree.path(QStringLiteral("missing")), 10).has_value());

    // The file exists but its mode bits are cleared, so opening it fails for an ordinary user.
    // Root bypasses the mode bits, which is why the check is skipped for user id 0.
    const QString locked = tree.write(QStringLiteral("locked"), "secret");
    ::chmod(QFile::encodeName(locked).constData(), 0);
    if (::geteuid() != 0) { // root reads anything
        EXPECT_FALSE(reader.tail(locked, 10).has_value());
    }

    // A named pipe must not block the polling thread.
    const QString fifo = tree.path(QStringLiteral("fifo"));
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
    // here, so a reader that opened it that way would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(reader.tail(fifo, 10).has_value());
    EXPECT_FALSE(reader.tail(tree.path(), 10).has_value()) << "a folder is not a file";
}

TEST(LimitsReadings, StatesCompareByAlternativeAndPayload)
{
    // Equality looks at the payload first within one kind of state: the same time is equal, and a
    // time differs from none. Two different kinds differ even when neither carries a value.
    EXPECT_EQ(CodexLimitsState(LimitsNoData{5.0}), CodexLimitsState(LimitsNoData{5.0}));
    EXPECT_NE(CodexLimitsState(LimitsNoData{5.0}), CodexLimitsState(LimitsNoData{}));
    EXPECT_NE(CodexLimitsState(LimitsNoData{}), CodexLimitsState(LimitsNotInstalled{}));
    EXPECT_NE(ClaudeStatuslineState(LimitsNoRateLimits{1}), ClaudeStatuslineState(LimitsNoRateLimits{2}));

    const CodexLimitsSnapshot a{CodexLimitsWindow{10, 300, 100}, std::nullopt, 50};
    CodexLimitsSnapshot b = a;
    EXPECT_EQ(CodexLimitsState(LimitsAvailable<CodexLimitsSnapshot>{a}),
              CodexLimitsState(LimitsAvailable<CodexLimitsSnapshot>{b}));
    // `b` starts as a copy of `a` and gains just a second window, so the difference found must
    // come from comparing the optional window inside the snapshot.
    b.secondary = CodexLimitsWindow{1, 2, 3};
    EXPECT_NE(CodexLimitsState(LimitsAvailable<CodexLimitsSnapshot>{a}),
              CodexLimitsState(LimitsAvailable<CodexLimitsSnapshot>{b}));
}

} // namespace
