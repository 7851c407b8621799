/*
 * Checks how past launches are read from disk and turned into the choice between normal and safe
 * mode. Text lines become `LaunchRun` values, the policy weighs a list of runs against a build and
 * a given time, and `LastExit` reads the key=value record of the last exit and words it for a
 * settings row. The file tests then put both readers on real files in a temporary directory, with
 * torn, binary and oversized input. Parsing and policy are table driven: each row becomes a test
 * named after it.
 */
#include "FerrickCore/LaunchGuardFiles.h"
#include "FerrickCore/LaunchGuardPolicy.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::core;
using Ending = LaunchRun::Ending;

namespace {

// A row whose `expected` is `std::nullopt` is a line that must be rejected as a whole; no partly
// filled run is accepted.
struct ParseRow {
    const char *name;
    const char *line;
    std::optional<LaunchRun> expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const ParseRow &row, std::ostream *out) { *out << row.name; }

class LaunchRunParseTest : public ::testing::TestWithParam<ParseRow> {
};

// The default build is the one the policy test passes as current, so a row names a build only
// where it has to differ.
LaunchRun run(double start, double end, Ending ending, const char *build = "42")
{
    return {start, end, ending, QString::fromUtf8(build)};
}

} // namespace

TEST_P(LaunchRunParseTest, Parses)
{
    EXPECT_EQ(LaunchRun::parse(QString::fromUtf8(GetParam().line)), GetParam().expected);
}

// Runs of spaces count as one separator, but a tab or carriage return makes the line invalid. The
// Overflow row uses the same number twice, so it can't be rejected merely for ending before it
// starts. Equal start and end, as in 5 5, is a valid run of zero length. The row names become test
// names, which gtest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchRunParseTest,
    ::testing::Values(
        ParseRow{"TenSecondUnexpected", "1000 1010 x 42", run(1000, 1010, Ending::Unexpected)},
        ParseRow{"SeveralSpaces", "1000  1010   q  42", run(1000, 1010, Ending::Quit)},
        ParseRow{"SignedNumbers", "+1000 +1010 k 42", run(1000, 1010, Ending::Killed)},
        ParseRow{"ZeroLength", "5 5 x b", run(5, 5, Ending::Unexpected, "b")},
        ParseRow{"EndBeforeStart", "1010 1000 x 42", std::nullopt},
        ParseRow{"ThreeFields", "1000 1010 x", std::nullopt},
        ParseRow{"FiveFields", "1000 1010 x 42 extra", std::nullopt},
        ParseRow{"UnknownEnding", "1000 1010 z 42", std::nullopt},
        ParseRow{"UpperCaseEnding", "1000 1010 X 42", std::nullopt},
        ParseRow{"TabSeparator", "1000\t1010 x 42", std::nullopt},
        ParseRow{"WhitespaceInBuild", "1000 1010 x 4\t2", std::nullopt},
        ParseRow{"CarriageReturnInBuild", "1000 1010 x 42\r", std::nullopt},
        ParseRow{"FractionalStart", "1000.5 1010 x 42", std::nullopt},
        ParseRow{"HexStart", "0x10 1010 x 42", std::nullopt},
        ParseRow{"DoubleSign", "+-1000 1010 x 42", std::nullopt},
        ParseRow{"Overflow", "99999999999999999999999 99999999999999999999999 x 42", std::nullopt},
        ParseRow{"NonAsciiDigits", "\u0661\u0662 1010 x 42", std::nullopt},
        ParseRow{"Empty", "", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct ModeRow {
    const char *name;
    QList<LaunchRun> runs;
    LaunchMode expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const ModeRow &row, std::ostream *out) { *out << row.name; }

class LaunchGuardPolicyTest : public ::testing::TestWithParam<ModeRow> {
};

// In seconds, and large enough that runs from a day earlier still have positive times: 200000 -
// 86500 = 113500.
constexpr double now = 200'000;

TEST_P(LaunchGuardPolicyTest, Decides)
{
    // The time is passed in instead of read from a clock, so the rows at the exact limits give the
    // same result on each run.
    EXPECT_EQ(LaunchGuardPolicy::mode(GetParam().runs, QStringLiteral("42"), now), GetParam().expected);
}

// Safe mode takes three short unexpected endings of the current build. In the first row the runs
// last 5, 10 and 29 seconds; when the newest lasts exactly 30 the mode stays normal. A newer quit
// breaks the streak, and newest means latest start, not last in the list. Age is taken from the
// end of a run: one that started 86410 seconds ago and ended 86400 ago still counts. A run of
// build 41 is passed over, which leaves two, one too few.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchGuardPolicyTest,
    ::testing::Values(
        ModeRow{"ThreeShortUnexpected",
                {run(now - 100, now - 95, Ending::Unexpected), run(now - 80, now - 70, Ending::Unexpected),
                 run(now - 60, now - 31, Ending::Unexpected)},
                LaunchMode::Safe},
        ModeRow{"NewestLastedExactlyThirty",
                {run(now - 100, now - 95, Ending::Unexpected), run(now - 80, now - 70, Ending::Unexpected),
                 run(now - 60, now - 30, Ending::Unexpected)},
                LaunchMode::Normal},
        ModeRow{"NewestQuitBreaksStreak",
                {run(now - 100, now - 95, Ending::Unexpected), run(now - 80, now - 70, Ending::Unexpected),
                 run(now - 60, now - 50, Ending::Unexpected), run(now - 40, now - 35, Ending::Quit)},
                LaunchMode::Normal},
        ModeRow{"FileOrderDoesNotMatterOnlyStart",
                {run(now - 40, now - 35, Ending::Quit), run(now - 100, now - 95, Ending::Unexpected),
                 run(now - 80, now - 70, Ending::Unexpected), run(now - 60, now - 50, Ending::Unexpected)},
                LaunchMode::Normal},
        ModeRow{"OneEndedJustOverADayAgo",
                {run(now - 86500, now - 86401, Ending::Unexpected), run(now - 80, now - 70, Ending::Unexpected),
                 run(now - 60, now - 50, Ending::Unexpected)},
                LaunchMode::Normal},
        ModeRow{"OneEndedExactlyADayAgo",
                {run(now - 86410, now - 86400, Ending::Unexpected), run(now - 80, now - 70, Ending::Unexpected),
                 run(now - 60, now - 50, Ending::Unexpected)},
                LaunchMode::Safe},
        ModeRow{"OtherBuildIgnored",
                {run(now - 100, now - 95, Ending::Unexpected, "41"), run(now - 80, now - 70, Ending::Unexpected),
                 run(now - 60, now - 50, Ending::Unexpected)},
                LaunchMode::Normal},
        ModeRow{"KilledNeverCounts",
                {run(now - 100, now - 95, Ending::Killed), run(now - 80, now - 70, Ending::Killed),
                 run(now - 60, now - 50, Ending::Killed)},
                LaunchMode::Normal},
        ModeRow{"TwoRunsAreNotEnough",
                {run(now - 80, now - 70, Ending::Unexpected), run(now - 60, now - 50, Ending::Unexpected)},
                LaunchMode::Normal},
        ModeRow{"NoRuns", {}, LaunchMode::Normal}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LastExitTest, ParsesCrashAndKilledRecords)
{
    // The record also holds `started` and `report`, which have no place in the expected value;
    // keys the parser doesn't use must not make it fail.
    const auto crash = LastExit::parse(u"kind=crash\nat=2000\nstarted=1997\nuptime=3\nsignal=SIGSEGV\nreport=/r.ips\n");
    ASSERT_TRUE(crash);
    // The extra parentheses keep the commas inside the braces from being split into separate macro
    // arguments.
    EXPECT_EQ(*crash, (LastExit{LastExit::Kind::Crash, 2000, 3, QStringLiteral("SIGSEGV")}));

    // An empty signal reads as no signal, and a missing uptime as 0.
    const auto killed = LastExit::parse(u"kind=killed\nat=2000\nsignal=\n");
    ASSERT_TRUE(killed);
    EXPECT_EQ(*killed, (LastExit{LastExit::Kind::Killed, 2000, 0, std::nullopt}));

    // For a repeated key the later line wins, so killed becomes crash. A line is split at its
    // first equals sign, which leaves a=b as the signal, and an unreadable uptime falls back to 0
    // without losing the record.
    const auto laterWins = LastExit::parse(u"kind=killed\nat=5\nkind=crash\nsignal=a=b\nuptime=oops\n");
    ASSERT_TRUE(laterWins);
    EXPECT_EQ(*laterWins, (LastExit{LastExit::Kind::Crash, 5, 0, QStringLiteral("a=b")}));
}

TEST(LastExitTest, RejectsRecordsWithoutKindOrTime)
{
    // Kind and time are the two required fields. The kind is case sensitive, and the time must be
    // a whole number in range, unlike uptime, which may have a fraction.
    for (const char16_t *text : {u"kind=Crash\nat=2000\n", u"kind=crash\n", u"kind=crash\nat=\n",
                                 u"kind=crash\nat=20x0\n", u"at=2000\n", u"kind=crash\nat=2000.5\n",
                                 u"kind=crash\nat=99999999999999999999999\n", u"", u"garbage"}) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        EXPECT_EQ(LastExit::parse(text), std::nullopt);
    }
}

TEST(LastExitTest, SettingsRowTexts)
{
    // A fixed zone and locale keep the expected date text independent of the machine that runs the
    // test.
    const QTimeZone utc(QByteArrayLiteral("UTC"));
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    // 2026-03-05 14:07 UTC
    const double at = 1772719620;
    EXPECT_EQ((LastExit{LastExit::Kind::Crash, at, 3, QStringLiteral("SIGSEGV")}.settingsRow(utc, english)),
              (LastExit::SettingsRow{QStringLiteral("Last crash"), QStringLiteral("5 Mar 2026, 14:07 \u00B7 SIGSEGV")}));
    // With no signal to show, a killed exit gets an explanation after the dot and a different row
    // title.
    EXPECT_EQ((LastExit{LastExit::Kind::Killed, at, 0, std::nullopt}.settingsRow(utc, english)),
              (LastExit::SettingsRow{QStringLiteral("Last exit"),
                                     QStringLiteral("5 Mar 2026, 14:07 \u00B7 no crash report: ended by the system or by a person")}));
    // A crash without a signal shows the date alone, with no dangling separator.
    EXPECT_EQ((LastExit{LastExit::Kind::Crash, at, 0, std::nullopt}.settingsRow(utc, english)).value,
              QStringLiteral("5 Mar 2026, 14:07"));
}

// Gives each test its own data directory, which `QTemporaryDir` deletes when the fixture is
// destroyed, so no file carries over from one test to the next.
class LaunchGuardFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        files = LaunchGuardFiles::inDataDirectory(temp.path());
        // `QFile` doesn't create missing directories, so without this each `write` would fail to
        // open its file.
        ASSERT_TRUE(QDir().mkpath(files.directory));
    }
    // Replaces the whole file. The data is flushed and the file closed when `f` goes out of scope,
    // so the reader called next sees all of it. A failed assertion here ends only this helper, not
    // the test that called it.
    void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir temp;
    LaunchGuardFiles files;
};

TEST_F(LaunchGuardFilesTest, PathsAndMissingFiles)
{
    EXPECT_EQ(files.runsPath(), temp.path() + QStringLiteral("/launch-guard/runs"));
    EXPECT_EQ(files.lastExitPath(), temp.path() + QStringLiteral("/launch-guard/last-exit"));
    // Nothing has been written yet, as on a first launch: a missing file reads as no runs and no
    // last exit.
    EXPECT_TRUE(files.readRuns().isEmpty());
    EXPECT_EQ(files.readLastExit(), std::nullopt);
}

TEST_F(LaunchGuardFilesTest, RunsReaderKeepsOnlyWhatParses)
{
    // Three of these lines are whole records: those starting at 1000, 1020 and 1090. The rest must
    // be dropped one by one without ending the read. The binary line is given an explicit length
    // because its zero byte would otherwise end the string early.
    const QList<QByteArray> lines = {
        "1000 1010 x 42",
        "garbage line",
        "",
        QByteArray("\xff\xfe\x00\x01 binary", 12),
        "1020 1030 q 42",
        "99999999999999999999999999999 1 x 42",
        "1040 " + QByteArray(100000, '9') + " x 42",
        "1050 1060 k 42 trailing",
        "1060 1070 k",
        "1090 1095 k 42",
    };
    // The closing line feed is needed: without it the record at 1090 would count as torn and be
    // left out.
    const QByteArray text = lines.join('\n') + '\n';
    write(files.runsPath(), text);
    EXPECT_EQ(files.readRuns(), (QList<LaunchRun>{run(1000, 1010, Ending::Unexpected), run(1020, 1030, Ending::Quit),
                                                  run(1090, 1095, Ending::Killed)}));
}

TEST_F(LaunchGuardFilesTest, TextAfterTheLastLineFeedIsATornRecordAndSkipped)
{
    // A write cut short (or still under way) leaves a record without its line
    // feed, even one that happens to parse.
    write(files.runsPath(), "1000 1010 x 42\n1020 1030 q 4");
    // The torn tail would parse as a run of build 4, so parsing alone can't catch it; the missing
    // line feed is what rules it out.
    EXPECT_EQ(files.readRuns(), QList<LaunchRun>{run(1000, 1010, Ending::Unexpected)});
    write(files.runsPath(), "1000 1010 x 42");
    EXPECT_TRUE(files.readRuns().isEmpty());
}

TEST_F(LaunchGuardFilesTest, OversizedRunsFileIsReadFromItsEnd)
{
    // Grows the file to at least twice the read limit, so the reader can't take in all of it and
    // the newest record lies only in the tail.
    QByteArray text;
    while (text.size() < LaunchGuardFiles::maximumReadBytes * 2)
        text += "1000 1010 x old-build-padding-padding\n";
    text += "5000 5005 x 42\n";
    write(files.runsPath(), text);
    const auto runs = files.readRuns();
    ASSERT_FALSE(runs.isEmpty());
    // There is one line feed per record written, so fewer runs than line feeds means the older
    // part was skipped.
    EXPECT_LT(runs.size(), text.count('\n'));
    EXPECT_EQ(runs.last(), run(5000, 5005, Ending::Unexpected));
    // Reading from the end may begin in the middle of a line; that fragment must not turn up as a
    // run with a shortened build.
    for (const auto &r : runs)
        EXPECT_TRUE(r.build == QStringLiteral("old-build-padding-padding") || r.build == QStringLiteral("42"));
}

// The two files have opposite rules. An oversized runs file is read from its end, while an
// oversized last-exit file is refused, and a last line without a line feed is dropped there but
// kept here.
TEST_F(LaunchGuardFilesTest, LastExitReaderSkipsGarbageAndOversizedFiles)
{
    write(files.lastExitPath(), "junk\nkind=crash\n\xff\xfe\nat=1234\nuptime=12.5\nsignal=SIGABRT\n");
    EXPECT_EQ(files.readLastExit(), (LastExit{LastExit::Kind::Crash, 1234, 12.5, QStringLiteral("SIGABRT")}));

    // The record at the front is complete, so it is only the size, 19 bytes over the limit, that
    // makes the reader give nothing.
    write(files.lastExitPath(), "kind=crash\nat=1234\n" + QByteArray(LaunchGuardFiles::maximumReadBytes, 'x'));
    EXPECT_EQ(files.readLastExit(), std::nullopt);

    write(files.lastExitPath(), "kind=crash\nat=12");
    EXPECT_EQ(files.readLastExit(), (LastExit{LastExit::Kind::Crash, 12, 0, std::nullopt}));
}
