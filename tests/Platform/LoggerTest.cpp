/*
 * Checks the logging front end and the sink that writes text lines to a C stream. The first two
 * cases put a capturing sink into the one slot that Logger objects write through, log, and read
 * the records back; as the slot is shared, each puts back the sink it found. The line cases leave
 * the slot alone: they call write() on a sink of their own and compare the bytes in a temporary
 * file.
 */
#include "Platform/Logger.h"
#include "Platform/StandardErrorLogSink.h"

#include "Platform/fake/CaptureLogSink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

using namespace ferrick::platform;

namespace {

TEST(LoggerTest, CaptureSinkKeepsEveryRecordWithItsAreaFromAnyThread)
{
    CaptureLogSink::Installed capture;
    const Logger logger(QStringLiteral("app.ferrick.core"), QStringLiteral("core.launch"));
    logger.debug(QStringLiteral("d"));
    logger.info(QStringLiteral("i"));
    logger.notice(QStringLiteral("n"));
    logger.error(QStringLiteral("e"));
    logger.fault(QStringLiteral("f"));

    const auto records = capture->records();
    ASSERT_EQ(records.size(), 5);
    EXPECT_EQ(records[0], (LogRecord{LogLevel::Debug, "app.ferrick.core", "core.launch", "d"}));
    EXPECT_EQ(records[4], (LogRecord{LogLevel::Fault, "app.ferrick.core", "core.launch", "f"}));
    // The level asked for is a minimum: the fault comes back with the error, the three lower ones
    // do not.
    EXPECT_EQ(capture->messages(LogLevel::Error), (QStringList{"e", "f"}));

    // Without this the five records above would make the count below 1005 instead of 4 × 250 =
    // 1000.
    capture->clear();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i)
                logger.info(QString::number(i));
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(capture->records().size(), 1000);
}

TEST(LoggerTest, SetSinkReturnsThePreviousSinkAndScopedCapturesNest)
{
    auto first = std::make_shared<CaptureLogSink>();
    const auto original = Logger::setSink(first);
    {
        CaptureLogSink::Installed inner;
        Logger(QStringLiteral("s"), QStringLiteral("c")).notice(QStringLiteral("inner"));
        EXPECT_EQ(inner->messages(), QStringList{"inner"});
    }
    // Leaving the block has put `first` back, and it never saw "inner", so captures replace one
    // another rather than pass records on.
    Logger(QStringLiteral("s"), QStringLiteral("c")).notice(QStringLiteral("outer"));
    EXPECT_EQ(first->messages(), QStringList{"outer"});
    EXPECT_EQ(Logger::setSink(original), first);
}

struct LineCase {
    const char *name;
    LogRecord record;
    bool includeDebug;
    QString expected; // empty: nothing written
};

/// Test names and failure messages show the row's name.
void PrintTo(const LineCase &row, std::ostream *out) { *out << row.name; }

class StandardErrorLogSinkTest : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(StandardErrorLogSinkTest, WritesOneLinePerRecord)
{
    const auto &row = GetParam();
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    StandardErrorLogSink(file, row.includeDebug).write(row.record);

    // Reading a stream just written to needs a reposition in between.
    std::rewind(file);
    QByteArray written;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, file))
        written.append(buffer, qsizetype(n));
    std::fclose(file);

    EXPECT_EQ(QString::fromUtf8(written), row.expected.isEmpty() ? QString() : row.expected + "\n");
}

// In the line-break row "\r\n" becomes one escaped break, and a backslash already in the text is
// doubled, so it cannot be taken for an escaped break.
INSTANTIATE_TEST_SUITE_P(
    Lines, StandardErrorLogSinkTest,
    ::testing::Values(
        LineCase{"Notice", {LogLevel::Notice, "app.ferrick", "platform.xdg", "ready"}, false,
                 "notice [app.ferrick:platform.xdg] ready"},
        LineCase{"FaultWithUnicode", {LogLevel::Fault, "app.ferrick.stt", "stt.engine", "сбой «x»"}, false,
                 "fault [app.ferrick.stt:stt.engine] сбой «x»"},
        LineCase{"LineBreaksStayOnOneLine", {LogLevel::Error, "s", "c", "one\ntwo\r\nthree\\n"}, false,
                 "error [s:c] one\\ntwo\\nthree\\\\n"},
        LineCase{"DebugLeftOutByDefault", {LogLevel::Debug, "s", "c", "hidden"}, false, ""},
        LineCase{"DebugWhenAsked", {LogLevel::Debug, "s", "c", "shown"}, true, "debug [s:c] shown"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
