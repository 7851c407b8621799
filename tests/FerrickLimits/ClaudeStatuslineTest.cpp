/*
 * These tests cover both ends of the status-line hook: the bash script that saves Claude's payload
 * to a file and passes it on, and the reader that turns that file into a state. The first tests
 * compare the script and settings text. The next ones install the script, run it in bash and
 * compare its output, and one of them hands the saved file to the reader. The last ones give the
 * reader hand-written files and paths that are not regular files. Tests that need bash are skipped
 * where it is not found.
 */
#include "FerrickLimits/ClaudeStatuslineOnboarding.h"
#include "FerrickLimits/ClaudeStatuslineReader.h"
#include "FerrickLimits/LimitsRoots.h"
#include "LimitsTestTree.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace ferrick::limits;
using ferrick::limits::test::LimitsTestTree;
namespace Onboarding = ferrick::limits::ClaudeStatuslineOnboarding;

namespace {

QStringList scriptLines(const QString &script)
{
    // split() keeps empty parts, so a newline at the end of the script would show up as a
    // thirteenth, empty line.
    return script.split(QLatin1Char('\n'));
}

TEST(ClaudeStatuslineOnboarding, ScriptHasTwelveLinesAndForwardsThePreviousCommand)
{
    const QString output = QStringLiteral("/data/limits/claude-statusline.json");
    // No previous command and an empty one must give the same script. With nothing to forward,
    // "true" fills the eleventh line, so the script keeps its twelve lines either way.
    for (const std::optional<QString> &none : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const auto script = Onboarding::wrapperScript(none, output);
        ASSERT_TRUE(script);
        const QStringList lines = scriptLines(*script);
        ASSERT_EQ(lines.size(), 12);
        EXPECT_EQ(lines[0], QStringLiteral("#!/bin/bash"));
        // 0x2014 is an em dash; text decoded with the wrong encoding would not contain it.
        EXPECT_TRUE(lines[2].contains(QChar(0x2014)));
        EXPECT_EQ(lines[10], QStringLiteral("true"));
        EXPECT_EQ(lines[11], QStringLiteral("exit 0"));
        EXPECT_FALSE(script->endsWith(QLatin1Char('\n')));
    }
    const auto forwarding = Onboarding::wrapperScript(QStringLiteral("my-line --fast"), output);
    ASSERT_TRUE(forwarding);
    // printf '%s' passes the payload on without adding a newline or reading backslashes and
    // percent signs in it. The command itself goes in unquoted, because it is shell code whose
    // arguments must still be split.
    EXPECT_EQ(scriptLines(*forwarding)[10], QStringLiteral("printf '%s' \"$payload\" | my-line --fast"));
}

TEST(ClaudeStatuslineOnboarding, OutputPathIsQuotedAndEscaped)
{
    const QString spaced = QStringLiteral("/home/a b/limits/out.json");
    const auto script = Onboarding::wrapperScript(std::nullopt, spaced);
    ASSERT_TRUE(script);
    // The count takes in the opening quote, so each of the four places must have the quote
    // directly before the path. Inside double quotes, spaces need no escape.
    EXPECT_EQ(script->count(QLatin1Char('"') + spaced), 4) << "a path with spaces appears unchanged, quoted";

    // Inside double quotes bash still acts on the dollar sign, backquote, double quote and
    // backslash. Each gets a backslash in front, while the parentheses stay as they are because
    // they mean nothing without the dollar sign.
    const auto hostile = Onboarding::wrapperScript(std::nullopt, QStringLiteral("/d/$(touch x)`id`\"q\\/o.json"));
    ASSERT_TRUE(hostile);
    EXPECT_TRUE(hostile->contains(QStringLiteral("/d/\\$(touch x)\\`id\\`\\\"q\\\\/o.json")));

    // Line breaks are refused instead of escaped: a line feed gives no script, and a carriage
    // return gives no settings text.
    EXPECT_FALSE(Onboarding::wrapperScript(std::nullopt, QStringLiteral("/d/a\nrm -rf ~/o.json")));
    EXPECT_FALSE(Onboarding::settingsFragment(QStringLiteral("/d/a\r/hook.sh")));
}

TEST(ClaudeStatuslineOnboarding, SnippetPointsBashAtTheScript)
{
    // The path is escaped twice, once for the shell and once for JSON. Parsing takes the JSON
    // layer off, so the command compared below still shows the shell's backslashes before the
    // inner quotes.
    const auto text = Onboarding::settingsFragment(QStringLiteral("/d/a \"b\"/statusline-hook.sh"));
    ASSERT_TRUE(text);
    const QJsonObject statusLine = QJsonDocument::fromJson(text->toUtf8()).object().value("statusLine").toObject();
    EXPECT_EQ(statusLine.value("command").toString(), QStringLiteral("bash \"/d/a \\\"b\\\"/statusline-hook.sh\""));
    EXPECT_EQ(statusLine.value("type").toString(), QStringLiteral("command"));
    // The order is checked in the raw text because a QJsonObject does not remember the order its
    // keys were written in.
    EXPECT_LT(text->indexOf("\"command\""), text->indexOf("\"type\""));
}

TEST(ClaudeStatuslineOnboarding, ReadsTheCurrentCommandOnlyFromTheExpectedShape)
{
    LimitsTestTree tree;
    const QString settings = tree.path(QStringLiteral("settings.json"));
    // A missing file, a command that is a number and a top-level array all give no command. A
    // string comes back word for word, including the leading "tok=abc", so that forwarding it runs
    // the same thing as before.
    EXPECT_FALSE(Onboarding::currentStatusLineCommand(settings));
    tree.write(QStringLiteral("settings.json"), R"({"statusLine":{"command":"tok=abc my-line","type":"command"}})");
    EXPECT_EQ(Onboarding::currentStatusLineCommand(settings), QStringLiteral("tok=abc my-line"));
    tree.write(QStringLiteral("settings.json"), R"({"statusLine":{"command":7}})");
    EXPECT_FALSE(Onboarding::currentStatusLineCommand(settings));
    tree.write(QStringLiteral("settings.json"), R"(["statusLine"])");
    EXPECT_FALSE(Onboarding::currentStatusLineCommand(settings));
}

// The generated hook run by real bash, for data folders whose names would
// change the script's meaning if they were pasted in unescaped.
struct HookRunCase {
    // Becomes the test's suffix, so it must be unique and made of letters, digits or underscores.
    const char *name;
    // Data folder below the tree's root, in UTF-8; it need not exist beforehand.
    const char *folder;
};

class ClaudeStatuslineHookRun : public ::testing::TestWithParam<HookRunCase>
{
};

TEST_P(ClaudeStatuslineHookRun, SavesThePayloadAndForwardsIt)
{
    const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
    if (bash.isEmpty())
        GTEST_SKIP() << "no bash";
    LimitsTestTree tree;
    const QString data = tree.path(QString::fromUtf8(GetParam().folder));
    const QString script = LimitsRoots::statuslineHookScript(data);
    const QString output = LimitsRoots::statuslineFile(data);
    // Two of the folder names contain "touch canary". The hook runs with the tree's root as its
    // working directory, so if bash ever carried out that text, the file would appear exactly
    // here.
    const QString canary = tree.path(QStringLiteral("canary"));
    // The previous command: prints a line built from the payload it is given.
    const QString previous = QStringLiteral("(read -r line; printf 'previous:%s' \"$line\")");
    // The test has not made the data folder, so the install must create the missing folders
    // itself.
    ASSERT_TRUE(Onboarding::installWrapperScript(script, previous, output));

    struct stat info {};
    // The mask drops the file-type bits and leaves the permissions: the owner may read, write and
    // run the script, and others get nothing.
    ASSERT_EQ(::stat(QFile::encodeName(script).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const QByteArray payload = R"({"rate_limits":{"five_hour":{"used_percentage":12.5,"resets_at":1700000000}}})";
    QProcess run;
    run.setWorkingDirectory(tree.path());
    // The path is handed over as one argument without a shell in between, so special characters in
    // it can matter only through the text inside the script.
    run.start(bash, {script});
    ASSERT_TRUE(run.waitForStarted(30000));
    // The payload is sent with a newline but compared without it, both in the output and in the
    // saved file.
    run.write(payload + "\n");
    // Gives the hook its end of input. A script that reads to the end would otherwise hang until
    // the wait below runs out.
    run.closeWriteChannel();
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(run.readAllStandardOutput(), "previous:" + payload);

    QFile saved(output);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), payload);
    // The saved payload is readable and writable for the owner alone, and unlike the script it is
    // not executable.
    ASSERT_EQ(::stat(QFile::encodeName(output).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Nothing the folder name spells out ran: no file appeared next to the tree.
    EXPECT_FALSE(QFile::exists(canary));
    // Hidden files are listed too, so a temporary file left behind by the hook would fail the
    // comparison. entryList() sorts by name, which fixes the expected order.
    const QStringList left = QDir(LimitsRoots::limitsFolder(data)).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{QStringLiteral("claude-statusline.json"), QStringLiteral("statusline-hook.sh")}));

    // Closes the circle: what the hook wrote must be readable by the reader, with the fraction in
    // 12.5 kept.
    const auto state = ClaudeStatuslineReader(output).latest();
    const auto snapshot = availableSnapshot<ClaudeStatuslineSnapshot>(state);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->fiveHour, (ClaudeStatuslineWindow{12.5, 1700000000}));
}

// The slash in the second name makes two nested folders. In the last one, "\\n" is a backslash
// followed by the letter n, not a line break, which would be refused.
INSTANTIATE_TEST_SUITE_P(
    DataFolders, ClaudeStatuslineHookRun,
    ::testing::Values(HookRunCase{"Plain", "data"}, HookRunCase{"Spaces", "my data/with spaces"},
                      HookRunCase{"Quotes", "it's \"quoted\""},
                      HookRunCase{"CommandSubstitution", "d$(touch canary)"},
                      HookRunCase{"Backquotes", "d`touch canary`"},
                      HookRunCase{"Variables", "d$HOME${PATH}\\n"}),
    [](const auto &info) { return std::string(info.param.name); });

struct SelfForwardCase {
    // Test suffix, under the same naming rules as in HookRunCase.
    const char *name;
    /// How the script stood before: none, forwarding to the previous
    /// command, or (left by an older build) forwarding to the hook itself.
    enum class Before { none, previous, itself } before;
    /// The current status-line command, given the script path.
    QString (*current)(const QString &script);
    // What the hook prints for the payload {}: "previous:{}" if the earlier command survived,
    // nothing if there was none to keep.
    const char *expectedOutput;
};

class ClaudeStatuslineSelfForward : public ::testing::TestWithParam<SelfForwardCase>
{
};

// Once the snippet is in place the current command runs the hook itself;
// rewriting the script must never make it call itself.
TEST_P(ClaudeStatuslineSelfForward, NeverForwardsToTheHookAndEndsAtOnce)
{
    const SelfForwardCase &c = GetParam();
    const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
    if (bash.isEmpty())
        GTEST_SKIP() << "no bash";
    LimitsTestTree tree;
    const QString script = tree.path(QStringLiteral("limits/statusline-hook.sh"));
    const QString output = tree.path(QStringLiteral("limits/out.json"));
    const QString previous = QStringLiteral("(read -r line; printf 'previous:%s' \"$line\")");
    if (c.before == SelfForwardCase::Before::previous)
        ASSERT_TRUE(Onboarding::installWrapperScript(script, previous, output));
    // The self-calling script is written by hand, because installWrapperScript is the very
    // function that must not produce one. The folder comes first, since QFile does not create it,
    // and leaving the block closes the file, so its text is on disk before the install below.
    if (c.before == SelfForwardCase::Before::itself) {
        QDir().mkpath(tree.path(QStringLiteral("limits")));
        QFile old(script);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(Onboarding::wrapperScript(QStringLiteral("bash ") + script, output)->toUtf8());
    }
    // Checks the premise of the case: the current command really is recognised as running the
    // hook. The install then gets that command and must not forward to it. It keeps the command of
    // the script already there, unless that one also runs the hook.
    EXPECT_TRUE(Onboarding::runsHookScript(c.current(script), script));
    ASSERT_TRUE(Onboarding::installWrapperScript(script, c.current(script), output));

    QProcess run;
    run.start(bash, {script});
    ASSERT_TRUE(run.waitForStarted(30000));
    run.write("{}\n");
    run.closeWriteChannel();
    const bool ended = run.waitForFinished(30000);
    // The assertion below leaves the function at once, so a hook that is still looping is stopped
    // first.
    if (!ended)
        run.kill();
    ASSERT_TRUE(ended) << "the hook kept calling itself";
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(run.readAllStandardOutput(), QByteArray(c.expectedOutput));
}

// hookCommand gives an optional, and it can be dereferenced here because the tree's path has no
// line break. The second case shows that another shell and a trailing option do not hide the hook.
// In the last two there is no earlier command to keep, so the output is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClaudeStatuslineSelfForward,
    ::testing::Values(
        SelfForwardCase{"SnippetKeepsThePreviousCommand", SelfForwardCase::Before::previous,
                        [](const QString &s) { return *Onboarding::hookCommand(s); }, "previous:{}"},
        SelfForwardCase{"BarePathKeepsThePreviousCommand", SelfForwardCase::Before::previous,
                        [](const QString &s) { return QStringLiteral("sh ") + s + QStringLiteral(" --quiet"); },
                        "previous:{}"},
        SelfForwardCase{"NoScriptYetForwardsNothing", SelfForwardCase::Before::none,
                        [](const QString &s) { return *Onboarding::hookCommand(s); }, ""},
        SelfForwardCase{"ScriptCallingItselfForwardsNothing", SelfForwardCase::Before::itself,
                        [](const QString &s) { return *Onboarding::hookCommand(s); }, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClaudeStatuslineOnboarding, RunsHookScriptSeesTheHomeForms)
{
    // The script path is written out in full while the commands use ~ and ${HOME}, so both must be
    // expanded before the comparison. Nothing is created on disk here; another script below the
    // home folder must not match.
    const QString script = QDir::homePath() + QStringLiteral("/.local/share/Ferrick/limits/statusline-hook.sh");
    EXPECT_TRUE(Onboarding::runsHookScript(QStringLiteral("bash ~/.local/share/Ferrick/limits/statusline-hook.sh"), script));
    EXPECT_TRUE(Onboarding::runsHookScript(QStringLiteral("bash \"${HOME}/.local/share/Ferrick/limits/statusline-hook.sh\""), script));
    EXPECT_FALSE(Onboarding::runsHookScript(QStringLiteral("bash ~/bin/statusline.sh"), script));
}

TEST(ClaudeStatuslineOnboarding, RefusedPathWritesNoScript)
{
    LimitsTestTree tree;
    const QString script = tree.path(QStringLiteral("limits/statusline-hook.sh"));
    // The line break is in the output path, while the script's own path is fine. The refusal must
    // still come before a script file is written.
    EXPECT_FALSE(Onboarding::installWrapperScript(script, std::nullopt, tree.path(QStringLiteral("a\nb.json"))));
    EXPECT_FALSE(QFile::exists(script));
}

// Reader: every edge case of the hook file.
struct ReaderCase {
    // Test suffix, under the same naming rules as in HookRunCase.
    const char *name;
    const char *content; // null: no file
    enum Expect { NotConfigured, NoRateLimits, Available } expect;
    // Whether each window is expected. Both flags are looked at only for Available, so rows for
    // other states leave them out.
    bool fiveHour = false;
    bool sevenDay = false;
};

class ClaudeStatuslineReaderTable : public ::testing::TestWithParam<ReaderCase>
{
};

TEST_P(ClaudeStatuslineReaderTable, ReadsTheHookFile)
{
    const ReaderCase row = GetParam();
    LimitsTestTree tree;
    const QString file = tree.path(QStringLiteral("claude-statusline.json"));
    // This tests the pointer and not the length: null means no file, while "" writes an empty one,
    // and the two lead to different states. The time 5000.25 has an exact binary form, so it can
    // be compared for equality, and its fraction shows that parts of a second are kept.
    if (row.content)
        tree.write(QStringLiteral("claude-statusline.json"), row.content, 5000.25);
    const ClaudeStatuslineState state = ClaudeStatuslineReader(file).latest();
    switch (row.expect) {
    case ReaderCase::NotConfigured:
        EXPECT_EQ(state, ClaudeStatuslineState(LimitsNotConfigured{}));
        break;
    case ReaderCase::NoRateLimits:
        EXPECT_EQ(state, ClaudeStatuslineState(LimitsNoRateLimits{5000.25}));
        break;
    case ReaderCase::Available: {
        const auto snapshot = availableSnapshot<ClaudeStatuslineSnapshot>(state);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->fiveHour.has_value(), row.fiveHour);
        EXPECT_EQ(snapshot->sevenDay.has_value(), row.sevenDay);
        EXPECT_EQ(snapshot->measuredAt, 5000.25);
        break;
    }
    }
}

// A null window counts as absent, but a malformed one spoils the whole file: WindowWithoutReset
// has a valid seven-day window and still gives no rate limits. TwoPayloads fails because two
// objects in a row are not one JSON document. An empty file differs from a missing one, as its
// presence means the hook is set up.
INSTANTIATE_TEST_SUITE_P(
    Files, ClaudeStatuslineReaderTable,
    ::testing::Values(
        ReaderCase{"NoFile", nullptr, ReaderCase::NotConfigured},
        ReaderCase{"Both", R"({"rate_limits":{"five_hour":{"used_percentage":1,"resets_at":2},"seven_day":{"used_percentage":3,"resets_at":4}}})",
                   ReaderCase::Available, true, true},
        ReaderCase{"OnlyFiveHour", R"({"rate_limits":{"five_hour":{"used_percentage":1,"resets_at":2}}})",
                   ReaderCase::Available, true, false},
        ReaderCase{"OnlySevenDay", R"({"x":1,"rate_limits":{"five_hour":null,"seven_day":{"used_percentage":1,"resets_at":2}}})",
                   ReaderCase::Available, false, true},
        ReaderCase{"EmptyRateLimits", R"({"rate_limits":{}})", ReaderCase::NoRateLimits},
        ReaderCase{"NullRateLimits", R"({"rate_limits":null})", ReaderCase::NoRateLimits},
        ReaderCase{"MissingRateLimits", R"({"model":"x"})", ReaderCase::NoRateLimits},
        ReaderCase{"WindowWithoutReset", R"({"rate_limits":{"five_hour":{"used_percentage":1},"seven_day":{"used_percentage":3,"resets_at":4}}})",
                   ReaderCase::NoRateLimits},
        ReaderCase{"StringPercentage", R"({"rate_limits":{"five_hour":{"used_percentage":"1","resets_at":2}}})",
                   ReaderCase::NoRateLimits},
        ReaderCase{"EmptyFile", "", ReaderCase::NoRateLimits},
        ReaderCase{"TwoPayloads", R"({"rate_limits":{"five_hour":{"used_percentage":1,"resets_at":2}}}{"a":1})",
                   ReaderCase::NoRateLimits},
        ReaderCase{"NotAnObject", "[1,2]", ReaderCase::NoRateLimits}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClaudeStatuslineReader, PassesPercentagesThroughAndRefusesFoldersLinksAndPipes)
{
    LimitsTestTree tree;
    // 130 and -4 lie outside 0 to 100 and must come back unchanged, so limiting the range is left
    // to whoever uses the snapshot.
    const QString file = tree.write(QStringLiteral("s.json"),
                                    R"({"rate_limits":{"five_hour":{"used_percentage":130,"resets_at":2},"seven_day":{"used_percentage":-4,"resets_at":1700000000}}})");
    const auto snapshot = availableSnapshot<ClaudeStatuslineSnapshot>(ClaudeStatuslineReader(file).latest());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->fiveHour->usedPercentage, 130);
    EXPECT_EQ(snapshot->sevenDay->usedPercentage, -4);
    EXPECT_EQ(snapshot->sevenDay->resetsAt, 1700000000);

    // A folder is treated like a missing file here, unlike in ClaudePlanUsageReader, which reports
    // no data for one.
    EXPECT_EQ(ClaudeStatuslineReader(tree.makeFolder(QStringLiteral("folder"))).latest(),
              ClaudeStatuslineState(LimitsNotConfigured{}));
    const QString link = tree.path(QStringLiteral("link.json"));
    // The link points to the file that was just read successfully, so the refusal can come only
    // from its being a link.
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_EQ(ClaudeStatuslineReader(link).latest(), ClaudeStatuslineState(LimitsNotConfigured{}));
    const QString fifo = tree.path(QStringLiteral("fifo.json"));
    // Opening a pipe for reading normally blocks until somebody writes to it, and nobody does
    // here. A reader that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(ClaudeStatuslineReader(fifo).latest(), ClaudeStatuslineState(LimitsNotConfigured{}));
}

} // namespace
