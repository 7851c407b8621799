/*
 * Checks the way from a text to findings through an external checker program. A runner delivers an
 * exit code and a JSON report; the source turns the report into findings, converting code point
 * offsets to UTF-16 ones and dropping what it cannot place. The first half answers with fixed
 * results, and the second runs real shell scripts, either one process per text or one resident
 * process that answers line by line. Failures come back as results or empty findings, so the tests
 * look at exit codes and start counts to tell them apart.
 */
#include "TextCheckTestSupport.h"

#include "FerrickTextCheck/HarperCheckSource.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <chrono>
#include <set>

using namespace ferrick::textcheck;

namespace {

// The span counts code points and its end is exclusive: "speling" in "a speling" is 2 to 9. The
// suggestions go in as raw JSON, quotes included, and by default leave an empty array. Each arg()
// call fills the lowest markers still open, so the order of the calls matters.
QString lintJson(const QString &rule, const QString &kind, int start, int end, const QString &suggestions = QString())
{
    return QStringLiteral(R"({"rule":"%1","kind":"%2","span":{"char_start":%3,"char_end":%4},"message":"msg","suggestions":[%5]})")
        .arg(rule, kind)
        .arg(start)
        .arg(end)
        .arg(suggestions);
}

// A report on a single text: an array with one element, whose lint_count agrees with the number of
// lints given.
QString reportJson(const QStringList &lints)
{
    return QStringLiteral(R"([{"file":"<stdin>","lint_count":%1,"lints":[%2]}])").arg(lints.size()).arg(lints.join(u','));
}

/// A runner that answers a fixed result and counts its runs.
class FixedRunner final : public HarperRunning
{
public:
    explicit FixedRunner(HarperRunResult result)
        : m_result(std::move(result))
    {
    }
    // The text is recorded before the answer, so a test can tell that a run took place and what
    // was sent.
    HarperRunResult lint(const QString &text) override
    {
        texts.push_back(text);
        return m_result;
    }
    std::optional<HarperRunResult> lintMany(const QStringList &many) override
    {
        // No result here means that batches are not offered, and the source has to fall back to
        // lint(). Such a call is not recorded as a batch.
        if (!batchResult)
            return std::nullopt;
        batches.push_back(many);
        return batchResult;
    }
    std::vector<QString> texts;
    /// None: checks one text at a time.
    std::optional<HarperRunResult> batchResult;
    std::vector<QStringList> batches;

private:
    HarperRunResult m_result;
};

// MARK: Reports

struct ReportCase {
    const char *name;
    QString text;
    int exitCode;
    QString output;
    // One string per finding, as the rows show: kind, UTF-16 start and length, the replacement
    // after an arrow if there is one, then the text found.
    QStringList expected;
};
// GoogleTest finds this by the type's namespace and prints the row's name on failure instead of
// its raw bytes.
void PrintTo(const ReportCase &row, std::ostream *out) { *out << row.name; }

class HarperReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(HarperReportTest, TurnsTheReportIntoFindings)
{
    auto runner = std::make_shared<FixedRunner>(HarperRunResult{GetParam().exitCode, GetParam().output, {}});
    const std::vector<TextFinding> found = HarperCheckSource(runner).findings(GetParam().text, TextCheckLanguage::en);
    EXPECT_EQ(describe(found), GetParam().expected);
    for (const TextFinding &finding : found)
        EXPECT_EQ(finding.source, QStringLiteral("harper"));
}

const QString replaceSpelling = QStringLiteral(R"("Replace with: \u201cspelling\u201d","Replace with: \u201cspewing\u201d")");
// The emoji is one code point but two UTF-16 units, so "speling" starts at 4 in the report and at
// 5 in the QString.
const QString emojiText = QStringLiteral("\U0001F600 a speling");

// Exit codes 0 and 1 both carry a usable report; with 2 even a well-formed one is ignored. A
// missing key spoils the whole report, while a span past the end or one that splits "e" from its
// accent loses just that lint. A doubled word needs both the rule RepeatedWords and the kind
// Repetition; either one alone gives a grammar finding.
INSTANTIATE_TEST_SUITE_P(
    Rows, HarperReportTest,
    testing::Values(
        // Offsets count the emoji as one code point; the finding as two UTF-16 units.
        ReportCase{"EmojiBeforeTheLint", emojiText, 1,
                   reportJson({lintJson("SpellCheck", "Spelling", 4, 11, replaceSpelling)}),
                   {QStringLiteral("spelling@5+7→spelling|speling")}},
        ReportCase{"StatusZero", QStringLiteral("a speling"), 0, reportJson({lintJson("SpellCheck", "Spelling", 2, 9)}),
                   {QStringLiteral("spelling@2+7|speling")}},
        ReportCase{"StatusTwo", QStringLiteral("a speling"), 2, reportJson({lintJson("SpellCheck", "Spelling", 2, 9)}), {}},
        ReportCase{"NotStarted", QStringLiteral("a speling"), -1, QString(), {}},
        ReportCase{"EmptyArray", QStringLiteral("text"), 0, QStringLiteral("[]"), {}},
        ReportCase{"Garbage", QStringLiteral("text"), 0, QStringLiteral("Segmentation fault"), {}},
        ReportCase{"MissingKeyMakesItUnreadable", QStringLiteral("a speling"), 1,
                   QStringLiteral(R"([{"file":"x","lints":[]}])"), {}},
        ReportCase{"EmptySpan", QStringLiteral("ab"), 1, reportJson({lintJson("Spaces", "Formatting", 1, 1)}),
                   {QStringLiteral("grammar@1+0|")}},
        ReportCase{"BeyondTheEndIsSkipped", QStringLiteral("the the"), 1,
                   reportJson({lintJson("Long", "Style", 4, 30), lintJson("RepeatedWords", "Repetition", 0, 7,
                                                                          QStringLiteral(R"("Replace with: \u201cthe\u201d")"))}),
                   {QStringLiteral("doubledWord@0+7→the|the the")}},
        ReportCase{"InsideACharacterIsSkipped", QStringLiteral("e\u0301x"), 1, reportJson({lintJson("A", "Spelling", 0, 1)}), {}},
        ReportCase{"RepetitionOfAnotherRuleIsGrammar", QStringLiteral("so so"), 1,
                   reportJson({lintJson("Other", "Repetition", 0, 5), lintJson("RepeatedWords", "Style", 0, 2)}),
                   {QStringLiteral("grammar@0+5|so so"), QStringLiteral("grammar@0+2|so")}},
        ReportCase{"RemovalHasNoReplacement", QStringLiteral("a  b"), 1,
                   reportJson({lintJson("Spaces", "Formatting", 1, 3, QStringLiteral(R"("Remove error")"))}),
                   {QStringLiteral("grammar@1+2|  ")}}),
    [](const testing::TestParamInfo<ReportCase> &info) { return info.param.name; });

TEST(HarperCheckSourceTest, ChecksEnglishOnlyAndSendsTheTextAsItIs)
{
    auto runner = std::make_shared<FixedRunner>(HarperRunResult{0, QStringLiteral("[]"), {}});
    const HarperCheckSource source(runner);
    for (const TextCheckLanguage language :
         {TextCheckLanguage::ru, TextCheckLanguage::es, TextCheckLanguage::de, TextCheckLanguage::fr, TextCheckLanguage::pt})
        source.findings(QStringLiteral("text"), language);
    // The runner is not even asked for the other languages, so they cost no process run.
    EXPECT_TRUE(runner->texts.empty());
    source.findings(QStringLiteral("two\nlines"), TextCheckLanguage::en);
    // The line break must arrive unchanged: the spans of the report count from the start of this
    // very text.
    EXPECT_EQ(runner->texts, (std::vector<QString>{QStringLiteral("two\nlines")}));
}

TEST(HarperCheckSourceTest, SeveralTextsGoInOneRunWhenTheRunnerOffersIt)
{
    // One report element per text, spans in code points of its own text.
    const QString twoTexts = QStringLiteral(R"([{"file":"<request 1>","lint_count":1,"lints":[%1]},)"
                                            R"({"file":"<request 2>","lint_count":1,"lints":[%2]}])")
                                 .arg(lintJson("SpellCheck", "Spelling", 2, 9, replaceSpelling),
                                      lintJson("SpellCheck", "Spelling", 4, 11));
    auto runner = std::make_shared<FixedRunner>(HarperRunResult{0, QStringLiteral("[]"), {}});
    // Exit code 1 with one element per text, which the source matches to the texts by position.
    runner->batchResult = HarperRunResult{1, twoTexts, {}};
    const HarperCheckSource source(runner);
    const std::vector<std::vector<TextFinding>> found =
        source.findingsOfEach({QStringLiteral("a speling"), emojiText}, TextCheckLanguage::en);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(describe(found[0]), QStringList{QStringLiteral("spelling@2+7→spelling|speling")});
    // The second text has the emoji in front, so its span 4 to 11 becomes 5+7: the conversion uses
    // each text's own characters. There is no arrow, since this lint has no suggestion.
    EXPECT_EQ(describe(found[1]), QStringList{QStringLiteral("spelling@5+7|speling")});
    EXPECT_EQ(runner->batches, (std::vector<QStringList>{{QStringLiteral("a speling"), emojiText}}));
    EXPECT_TRUE(runner->texts.empty()) << "no run per text";

    // A report that does not hold one element per text cannot be matched to them.
    runner->batchResult = HarperRunResult{1, reportJson({lintJson("SpellCheck", "Spelling", 2, 9)}), {}};
    // One element for two texts. The result must still have two entries, since callers match them
    // to the texts by position.
    const auto unmatched = source.findingsOfEach({QStringLiteral("a speling"), QStringLiteral("b")}, TextCheckLanguage::en);
    EXPECT_EQ(unmatched, (std::vector<std::vector<TextFinding>>{{}, {}}));
    // The same report that was accepted above is now refused because of its exit code alone.
    runner->batchResult = HarperRunResult{2, twoTexts, {}};
    EXPECT_EQ(source.findingsOfEach({QStringLiteral("a speling"), emojiText}, TextCheckLanguage::en),
              (std::vector<std::vector<TextFinding>>{{}, {}}))
        << "a failed run gives nothing";

    // A runner without batches runs once per text; other languages never run.
    runner->batchResult.reset();
    runner->batches.clear();
    EXPECT_EQ(source.findingsOfEach({QStringLiteral("a"), QStringLiteral("b")}, TextCheckLanguage::en).size(), 2u);
    EXPECT_EQ(runner->texts, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    runner->texts.clear();
    // The size of the answer follows the number of texts even when nothing was checked.
    EXPECT_EQ(source.findingsOfEach({QStringLiteral("a"), QStringLiteral("b")}, TextCheckLanguage::ru),
              (std::vector<std::vector<TextFinding>>{{}, {}}));
    EXPECT_TRUE(runner->texts.empty());
}

struct SuggestionCase {
    const char *name;
    QStringList suggestions;
    // None means that no suggestion has a quoted text; an empty string is a real replacement that
    // deletes the span. Qt treats null and empty strings as equal, so QString() can stand for the
    // latter.
    std::optional<QString> replacement;
};
void PrintTo(const SuggestionCase &row, std::ostream *out) { *out << row.name; }

class HarperReplacementTest : public testing::TestWithParam<SuggestionCase> {};

TEST_P(HarperReplacementTest, TakesTheFirstQuotedSuggestion)
{
    EXPECT_EQ(HarperCheckSource::replacementOf(GetParam().suggestions), GetParam().replacement);
}

// The replacement is what lies between an opening and a closing curly quote, in that order. A
// suggestion without such a pair is passed over, and the search goes on with the next.
INSTANTIATE_TEST_SUITE_P(
    Rows, HarperReplacementTest,
    testing::Values(SuggestionCase{"FirstOfTwo", {QStringLiteral("Replace with: “their”"), QStringLiteral("Replace with: “there”")},
                                   QStringLiteral("their")},
                    SuggestionCase{"Unquoted", {QStringLiteral("Remove error")}, std::nullopt},
                    SuggestionCase{"EmptyQuotes", {QStringLiteral("Replace with: “”")}, QString()},
                    SuggestionCase{"ClosingBeforeOpening", {QStringLiteral("” odd “")}, std::nullopt},
                    SuggestionCase{"SkipsUnquotedToQuoted", {QStringLiteral("Remove"), QStringLiteral("Replace with: “a”")},
                                   QStringLiteral("a")}),
    [](const testing::TestParamInfo<SuggestionCase> &info) { return info.param.name; });

// MARK: Locating the program

struct FindCase {
    const char *name;
    std::map<QString, QString> environment;
    std::set<QString> executables;
    std::optional<QString> expected;
};
void PrintTo(const FindCase &row, std::ostream *out) { *out << row.name; }

class HarperBinaryLocationTest : public testing::TestWithParam<FindCase> {};

TEST_P(HarperBinaryLocationTest, FirstExecutableWins)
{
    const std::set<QString> executables = GetParam().executables;
    // The check for executables is passed in, so the paths in the rows need not exist on the
    // machine.
    EXPECT_EQ(HarperBinaryLocation::find(GetParam().environment, QStringLiteral("/app/harper-cli"),
                                         QStringLiteral("/data/TextCheck/harper-cli"),
                                         [&](const QString &path) { return executables.count(path) > 0; }),
              GetParam().expected);
}

const QString env = QStringLiteral("HARPER_CLI_PATH");

// The order is the environment variable, the program's own folder, then the data folder. The first
// row makes all three executable, so it shows the order and not just the lookup; it also shows
// that a relative path from the environment is returned as given. A variable that names no
// executable does not end the search.
INSTANTIATE_TEST_SUITE_P(
    Rows, HarperBinaryLocationTest,
    testing::Values(
        FindCase{"EnvironmentFirst", {{env, QStringLiteral("rel/harper")}},
                 {QStringLiteral("rel/harper"), QStringLiteral("/app/harper-cli"), QStringLiteral("/data/TextCheck/harper-cli")},
                 QStringLiteral("rel/harper")},
        FindCase{"EnvironmentNotExecutable", {{env, QStringLiteral("/missing")}},
                 {QStringLiteral("/app/harper-cli"), QStringLiteral("/data/TextCheck/harper-cli")}, QStringLiteral("/app/harper-cli")},
        FindCase{"DataDirectoryLast", {}, {QStringLiteral("/data/TextCheck/harper-cli")}, QStringLiteral("/data/TextCheck/harper-cli")},
        FindCase{"None", {}, {}, std::nullopt}),
    [](const testing::TestParamInfo<FindCase> &info) { return info.param.name; });

struct InterpreterCase {
    const char *name;
    QByteArray firstLine;
    // None when the interpreter is found, or when the file does not name one.
    std::optional<QString> missing;
};
void PrintTo(const InterpreterCase &row, std::ostream *out) { *out << row.name; }

class HarperInterpreterTest : public testing::TestWithParam<InterpreterCase> {};

TEST_P(HarperInterpreterTest, NamesTheInterpreterThatIsNotThere)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("harper-cli"));
    // A real file is needed here, since the interpreter is read from its first line; just the
    // check for executables is simulated.
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().firstLine + "\nrest of the program\n");
    file.close();
    // "node" is only in /opt/node/bin; /bin/sh and /usr/bin/env exist.
    const std::set<QString> executables{QStringLiteral("/bin/sh"), QStringLiteral("/usr/bin/env"),
                                        QStringLiteral("/opt/node/bin/node")};
    const auto isExecutable = [&](const QString &path) { return executables.count(path) > 0; };
    // The doubled colon puts an empty element into PATH, and the search must get past it to reach
    // /opt/node/bin.
    EXPECT_EQ(HarperBinaryLocation::missingInterpreter(
                  program, {{QStringLiteral("PATH"), QStringLiteral("/usr/bin::/opt/node/bin")}}, isExecutable),
              GetParam().missing);
    if (!GetParam().missing)
        return;
    // Without the folder in PATH node is missing too (checked for the env rows).
    if (GetParam().firstLine.contains("env"))
        EXPECT_EQ(HarperBinaryLocation::missingInterpreter(program, {}, isExecutable), GetParam().missing);
}

// With env as interpreter the program it is to start is what counts, after options such as -S;
// otherwise the path itself does, without the blank before it or the arguments after it. The last
// row is split in two strings because \x takes as many hexadecimal digits as follow, and the E of
// ELF is one.
INSTANTIATE_TEST_SUITE_P(
    Rows, HarperInterpreterTest,
    testing::Values(InterpreterCase{"EnvFindsNodeInPath", "#!/usr/bin/env node", std::nullopt},
                    InterpreterCase{"EnvWithOptions", "#!/usr/bin/env -S node --flag", std::nullopt},
                    InterpreterCase{"EnvNamesAMissingProgram", "#!/usr/bin/env nodejs", QStringLiteral("nodejs")},
                    InterpreterCase{"AbsoluteInterpreterThere", "#!/bin/sh", std::nullopt},
                    InterpreterCase{"AbsoluteInterpreterMissing", "#! /usr/local/bin/node -x", QStringLiteral("/usr/local/bin/node")},
                    InterpreterCase{"NoScript", "\x7f" "ELF", std::nullopt}),
    [](const testing::TestParamInfo<InterpreterCase> &info) { return info.param.name; });

// MARK: Running the program

/// Fixture programs written into a temporary folder.
class HarperProgramTest : public testing::Test
{
protected:
    // Writes a shell script with this body into the test's folder and returns its path. A script
    // of the same name is overwritten.
    QString program(const QString &name, const QString &body)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        file.close();
        // A newly written file is not executable, and without this right the runner could not
        // start it.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Gives a path in the folder without creating anything: for files that a script writes itself,
    // and for a program that must not exist.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Deletes the folder with its scripts when the test ends.
    QTemporaryDir m_dir;
};

// Marks the first four characters, so the tests that use it send texts that begin with "tset".
const QString spellingReport = reportJson({lintJson("SpellCheck", "Spelling", 0, 4, QStringLiteral(R"("Replace with: \u201ctest\u201d")"))});
/// Two report elements: the answer to a request of two texts.
const QString twoReports = QStringLiteral(R"([{"file":"<request 1>","lint_count":1,"lints":[%1]},)"
                                          R"({"file":"<request 2>","lint_count":0,"lints":[]}])")
                               .arg(lintJson("SpellCheck", "Spelling", 0, 4));

TEST_F(HarperProgramTest, OneShotRunPassesTheTextOnStandardInputAndReadsTheReport)
{
    // The script saves its input next to itself, echoes its arguments to standard error and prints
    // the report. The test can thus check both directions of the run from outside.
    const QString binary = program(QStringLiteral("harper"), QStringLiteral("cat > \"$(dirname \"$0\")/input\"\n"
                                                                             "echo \"$@\" >&2\n"
                                                                             "printf '%s' '") + spellingReport + QStringLiteral("'\nexit 1"));
    LiveHarperRunner runner(binary, QStringLiteral("/d/user.txt"), QStringLiteral("/d/file.txt"), QStringLiteral("us"));
    const HarperRunResult result = runner.lint(QStringLiteral("tset\n\U0001F600"));
    EXPECT_EQ(result.exitCode, 1);
    // echo joins the arguments with blanks and ends the line, so this one string pins their order
    // and the places of the two dictionary paths.
    EXPECT_EQ(result.standardError, QStringLiteral("lint --format json --quiet --dialect us -u /d/user.txt -f /d/file.txt\n"));
    QFile input(path(QStringLiteral("input")));
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    EXPECT_EQ(input.readAll(), QStringLiteral("tset\n\U0001F600").toUtf8()) << "nothing appended";
    // Runs the script a second time through a copy of the runner. This overwrites the saved input,
    // so the check of that file has to come first.
    EXPECT_EQ(describe(HarperCheckSource(std::make_shared<LiveHarperRunner>(runner)).findings(QStringLiteral("tset"),
                                                                                               TextCheckLanguage::en)),
              QStringList{QStringLiteral("spelling@0+4→test|tset")});
}

TEST_F(HarperProgramTest, AFloodOnStandardErrorBeforeTheReportDoesNotStallTheRun)
{
    // 1 MB on standard error before a word on standard output: read one pipe
    // after the other, both programs would wait on each other for ever.
    const QString binary = program(QStringLiteral("harper"), QStringLiteral("cat > /dev/null\n"
                                                                             "head -c 1000000 /dev/zero | tr '\\0' e >&2\n"
                                                                             "printf '%s' '[]'"));
    // The deadline of 30 seconds turns a stall into a failed check instead of a test that never
    // ends.
    const HarperRunResult result = LiveHarperRunner(binary, {}, {}, QStringLiteral("us"), 30).lint(QStringLiteral("x"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, QStringLiteral("[]"));
    // Each byte is the letter e, so the length in characters equals the length in bytes: 65536 of
    // the 1000000 written.
    EXPECT_EQ(result.standardError.size(), 64 * 1024) << "the last 64 KiB are kept";
}

TEST_F(HarperProgramTest, AHungRunEndsAtItsDeadlineAsFailed)
{
    // exec makes the sleep the very process that the runner started. As a child of the shell it
    // could outlive the shell and hold the pipes open.
    const QString binary = program(QStringLiteral("harper"), QStringLiteral("exec sleep 600"));
    const HarperRunResult result = LiveHarperRunner(binary, {}, {}, QStringLiteral("us"), 0.3).lint(QStringLiteral("x"));
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_TRUE(result.standardError.startsWith(QStringLiteral("harper did not finish"))) << result.standardError.toStdString();
}

TEST_F(HarperProgramTest, AMissingOrUnstartableProgramFailsAtOnce)
{
    // The path is inside the temporary folder, where nothing of that name was written.
    const HarperRunResult missing = LiveHarperRunner(path(QStringLiteral("none")), {}, {}, QStringLiteral("us")).lint({});
    EXPECT_EQ(missing.exitCode, -1);
    EXPECT_EQ(missing.standardError, QStringLiteral("harper binary not found at ") + path(QStringLiteral("none")));
    // This file exists and may be executed, so it passes the check for a missing program; the
    // launch itself fails because its interpreter is not there.
    const QString broken = path(QStringLiteral("broken"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/nonexistent/interpreter\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const HarperRunResult unstartable = LiveHarperRunner(broken, {}, {}, QStringLiteral("us")).lint({});
    EXPECT_EQ(unstartable.exitCode, -1);
    EXPECT_TRUE(unstartable.standardError.startsWith(QStringLiteral("failed to launch: "))) << unstartable.standardError.toStdString();
}

class ResidentHarperTest : public HarperProgramTest
{
protected:
    void SetUp() override
    {
        // The script announces that it is ready, then reads one request per line and answers each
        // with one line. The first pattern found anywhere in the line decides, so a test picks the
        // answer by the words of its text: "hang" never answers, "garbage" gives no JSON, and a
        // line with "texts" gets two report elements. Started without "serve" it ends with status
        // 2.
        const QString binary = program(QStringLiteral("harper"),
                                       QStringLiteral("[ \"$1\" = serve ] || exit 2\n"
                                                      "echo '{\"ready\":true}'\n"
                                                      "while IFS= read -r line; do\n"
                                                      "  case \"$line\" in\n"
                                                      "    *hang*) exec sleep 600 ;;\n"
                                                      "    *texts*) printf '%s\\n' '") + twoReports + QStringLiteral("' ;;\n"
                                                      "    *garbage*) echo 'not json' ;;\n"
                                                      "    *) printf '%s\\n' '") + spellingReport + QStringLiteral("' ;;\n"
                                                      "  esac\n"
                                                      "done"));
        ResidentHarperRunner::Options options;
        options.binaryPath = binary;
        // Short, because the test of a hung request waits for it in full. The start has a generous
        // limit of its own, so that a slow machine does not fail the other tests.
        options.requestDeadlineSeconds = 0.5;
        options.startDeadlineSeconds = 30;
        // Without the watch a process stops just when a test asks for it, which keeps the start
        // counts exact.
        options.watchIdle = false;
        runner = std::make_shared<ResidentHarperRunner>(options);
    }
    std::vector<TextFinding> check(const QString &text)
    {
        // The source is built anew for each check, but the runner is shared, and with it the
        // process between checks.
        return HarperCheckSource(runner).findings(text, TextCheckLanguage::en);
    }
    // Belongs to the derived fixture, so it is released before the folder that holds its program.
    std::shared_ptr<ResidentHarperRunner> runner;
};

TEST_F(ResidentHarperTest, OneProcessAnswersRequestAfterRequest)
{
    EXPECT_FALSE(runner->isRunning()) << "started by the first request";
    EXPECT_EQ(describe(check(QStringLiteral("tset one"))), QStringList{QStringLiteral("spelling@0+4→test|tset")});
    EXPECT_EQ(check(QStringLiteral("tset two")).size(), 1u);
    // Two requests and still one start: the second was answered by the same process.
    EXPECT_EQ(runner->startCount(), 1);
    EXPECT_TRUE(runner->lastStartSeconds().has_value());
    EXPECT_TRUE(check(QStringLiteral("garbage")).empty()) << "garbage: no findings";
    // An answer that cannot be read still came as a whole line, so the next request can use the
    // same process.
    EXPECT_TRUE(runner->isRunning()) << "a garbled answer keeps the process";
}

TEST_F(ResidentHarperTest, AHungRequestEndsAtItsDeadlineAndTheNextStartsAnew)
{
    EXPECT_EQ(check(QStringLiteral("tset")).size(), 1u);
    // Asks the runner directly, since the source would give empty findings here just as it does
    // for a text without errors.
    const HarperRunResult hung = runner->lint(QStringLiteral("hang"));
    EXPECT_EQ(hung.exitCode, -1);
    // The process is ended together with the request: an answer that came late would otherwise be
    // taken for that of the next one.
    EXPECT_FALSE(runner->isRunning());
    EXPECT_EQ(check(QStringLiteral("tset")).size(), 1u);
    // One start before the hang and one after it; the caller does not have to restart anything.
    EXPECT_EQ(runner->startCount(), 2);
}

TEST_F(ResidentHarperTest, SeveralTextsGoInOneRequest)
{
    const auto found = HarperCheckSource(runner).findingsOfEach({QStringLiteral("tset one"), QStringLiteral("fine")},
                                                                TextCheckLanguage::en);
    ASSERT_EQ(found.size(), 2u);
    // No replacement here, which shows that the batch answer was used: a request for this text
    // alone would get the report that suggests "test".
    EXPECT_EQ(describe(found[0]), QStringList{QStringLiteral("spelling@0+4|tset")});
    EXPECT_TRUE(found[1].empty());
    EXPECT_EQ(runner->startCount(), 1);
}

TEST_F(ResidentHarperTest, AStartThatFailsIsReportedWithTheProgramsWords)
{
    ResidentHarperRunner::Options options;
    // The script ends with status 127 before it has announced that it is ready, so the start fails
    // without waiting for its deadline.
    options.binaryPath = program(QStringLiteral("gone"), QStringLiteral("echo 'node: not found' >&2\nexit 127"));
    options.watchIdle = false;
    QStringList reasons;
    // Writes to a local list, which is declared before the runner and so outlives it.
    options.onStartFailure = [&](const QString &reason) { reasons << reason; };
    ResidentHarperRunner failing(options);
    EXPECT_EQ(failing.lint(QStringLiteral("x")).exitCode, -1);
    // A failed start is not remembered: the second request tries again and fails with a report of
    // its own.
    EXPECT_EQ(failing.lint(QStringLiteral("y")).exitCode, -1);
    ASSERT_EQ(reasons.size(), 2) << "each failed start is told";
    EXPECT_TRUE(reasons[0].startsWith(QStringLiteral("harper ended before it was ready (status 127)")))
        << reasons[0].toStdString();
}

TEST_F(ResidentHarperTest, StopsWhenIdleAndOnStop)
{
    check(QStringLiteral("tset"));
    // The time is an argument, so the test can move it forward instead of waiting.
    runner->stopIfIdle(std::chrono::steady_clock::now());
    EXPECT_TRUE(runner->isRunning()) << "just used";
    // 601 seconds ahead is past the idle time, which SetUp leaves at its default.
    runner->stopIfIdle(std::chrono::steady_clock::now() + std::chrono::seconds(601));
    EXPECT_FALSE(runner->isRunning());
    check(QStringLiteral("tset"));
    // Stops at once, however recently the process was used.
    runner->stop();
    EXPECT_FALSE(runner->isRunning());
    // Neither way of stopping is final: the request after the idle stop started the second
    // process.
    EXPECT_EQ(runner->startCount(), 2);
}

TEST_F(ResidentHarperTest, TheIdleWatchSleepsBetweenItsChecks)
{
    // A short idle time on the real clock: the watch stops the checker, and
    // then sleeps until a request starts another, instead of finding the
    // same past deadline again and again.
    ResidentHarperRunner::Options options;
    // Uses the script that SetUp has already written under this name, but with a runner of its
    // own.
    options.binaryPath = path(QStringLiteral("harper"));
    options.requestDeadlineSeconds = 5;
    options.startDeadlineSeconds = 30;
    // 50 milliseconds, so that each round reaches the idle stop quickly. The watch is left on
    // here, unlike in SetUp.
    options.idleSeconds = 0.05;
    ResidentHarperRunner watched(options);
    // Polls every 20 milliseconds for at most 10 seconds and tells whether the process has ended.
    // The limit keeps a watch that never stops it from hanging the test.
    const auto waitUntilStopped = [&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (watched.isRunning() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !watched.isRunning();
    };
    // The second round shows that a watch which has gone to sleep is woken by the next start and
    // stops that process as well.
    for (int round = 1; round <= 2; ++round) {
        // An answered request counts as exit code 0, although the resident process has not ended.
        EXPECT_EQ(watched.lint(QStringLiteral("tset")).exitCode, 0);
        ASSERT_TRUE(waitUntilStopped()) << "round " << round << ": stopped once idle";
        // Asleep once stopped: a little later it has woken once at most
        // (to see the process gone).
        const int woken = watched.idleWatchWakeups();
        // Twice the idle time, long enough for a watch that keeps waking to raise the count by far
        // more than one.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_LE(watched.idleWatchWakeups(), woken + 1) << "round " << round;
    }
    EXPECT_EQ(watched.startCount(), 2);
    // Six wake-ups for each of the two starts leave room for timing, while a loop without sleep
    // would pass this limit almost at once.
    EXPECT_LE(watched.idleWatchWakeups(), 12) << "a few wake-ups per start, not a spin";
}

} // namespace
