// The one-shot runner against small shell programs that behave like recognisers.

#include "FerrickSTT/EngineProcessLauncher.h"
#include "FerrickSTT/OneShotRunner.h"
#include "FerrickSTT/WhisperOneShot.h"
#include "FerrickSTT/WhisperRecognizing.h"

#include "Platform/Logger.h"
#include "Platform/fake/CaptureLogSink.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>

using namespace ferrick;
using namespace ferrick::stt;

namespace {

// Gives each test its own temporary folder for the shell programs and a log sink whose messages
// can be checked.
class OneShotRunnerTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    platform::CaptureLogSink::Installed logs;

    // Writes a shell program into the test's folder and returns its path, ready to be run.
    QString script(const QString &name, const QString &body)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
        // Closing writes out the buffered text before anyone runs the program, and Linux can
        // refuse to execute a file that is still open for writing.
        file.close();
        // A newly created file is not executable, so the owner's right to run it has to be added.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Builds a plain request that the tests then adjust. The engine name is the start of the log
    // lines they look for, and parse only trims, so blank output gives an empty text and not a
    // missing one.
    OneShotRun run(const QString &binary, double deadline = 30)
    {
        OneShotRun r;
        r.binary = binary;
        r.arguments = {QStringLiteral("x.wav")};
        r.deadlineSeconds = deadline;
        r.engineName = QStringLiteral("test-engine");
        r.parse = [](const QString &text) { return std::optional<QString>(text.trimmed()); };
        return r;
    }

    bool logged(const QString &text) const
    {
        // The list compares whole entries, so the text must be the complete message and not a part
        // of it.
        return logs->messages().contains(text);
    }
};

TEST_F(OneShotRunnerTest, PrintedTextBecomesTheTranscript)
{
    // $1 is the request's only argument, so "x.wav" in the result shows that arguments reach the
    // program. The spaces around the words are removed by parse.
    const auto result = runOneShot(run(script(QStringLiteral("ok"), QStringLiteral("echo \"  hello $1 \""))));
    EXPECT_EQ(result.outcome, DictationStopOutcome::transcript(QStringLiteral("hello x.wav")));
    EXPECT_FALSE(result.detectedLanguage);
}

TEST_F(OneShotRunnerTest, CapturedErrorOutputGivesTheLanguage)
{
    auto r = run(script(QStringLiteral("lang"),
                        QStringLiteral("echo 'whisper_full: auto-detected language: ru (p = 0.9)' >&2; echo privet")));
    // The language line goes to the error output, which therefore has to be captured. The
    // transcript comes from standard output alone, so it is just "privet".
    r.captureStderr = true;
    const auto result = runOneShot(r);
    EXPECT_EQ(result.outcome, DictationStopOutcome::transcript(QStringLiteral("privet")));
    EXPECT_EQ(result.detectedLanguage, QStringLiteral("ru"));
}

TEST_F(OneShotRunnerTest, PromptLineNamesTheBuiltInNamesSentAsHints)
{
    const QString program = script(QStringLiteral("prompted"), QStringLiteral("echo ok"));
    auto prompted = run(program);
    // "Voca Lith" is a mishearing, not a written name; "Ondrel" twice is one name.
    prompted.arguments = {QStringLiteral("--prompt"), QStringLiteral("Vocalith ,Big Co, Ondrel,,Voca Lith, Ondrel"),
                          QStringLiteral("x.wav")};
    runOneShot(prompted);
    // The words are Vocalith, Big, Co, Ondrel, Voca, Lith and Ondrel, seven with the repeat
    // counted. The names are listed once each and in alphabetical order, whatever their order in
    // the prompt.
    EXPECT_TRUE(logged(QStringLiteral("whisper prompt: 7 hint words; built-in names: Ondrel, Vocalith")))
        << logs->messages().join(u'\n').toStdString();

    auto plain = run(program);
    plain.arguments = {QStringLiteral("--prompt"), QStringLiteral("Big Co"), QStringLiteral("x.wav")};
    runOneShot(plain);
    // Without a built-in name the line is still logged, with nothing after the colon and the
    // space.
    EXPECT_TRUE(logged(QStringLiteral("whisper prompt: 2 hint words; built-in names: ")));
}

TEST_F(OneShotRunnerTest, FailuresAreEngineFailures)
{
    // The printed words are dropped because the exit status is not zero. With no
    // modelNotLoadedStatus set here, 3 is a failure like others.
    const auto nonZero = runOneShot(run(script(QStringLiteral("fails"), QStringLiteral("echo words; exit 3"))));
    EXPECT_EQ(nonZero.outcome, DictationStopOutcome::engineFailure());
    EXPECT_TRUE(logged(QStringLiteral("test-engine exited 3 — no transcription")));

    // The program's own status for a model it cannot load marks the failure as
    // the model's; any other status does not.
    auto unloadable = run(script(QStringLiteral("no-model"), QStringLiteral("exit 3")));
    unloadable.modelNotLoadedStatus = 3;
    EXPECT_EQ(runOneShot(unloadable).outcome, DictationStopOutcome::modelNotLoaded());
    EXPECT_TRUE(logged(QStringLiteral("test-engine exited 3: it could not load the model — no transcription")));
    auto otherStatus = run(script(QStringLiteral("other"), QStringLiteral("exit 2")));
    otherStatus.modelNotLoadedStatus = 3;
    EXPECT_EQ(runOneShot(otherStatus).outcome, DictationStopOutcome::engineFailure());

    // A program that cannot be started gives the same outcome as one that fails.
    const auto missing = runOneShot(run(folder.filePath(QStringLiteral("absent"))));
    EXPECT_EQ(missing.outcome, DictationStopOutcome::engineFailure());

    // The octal escapes are the bytes 0xFF and 0xFE, which occur nowhere in UTF-8. The program
    // exits with 0, so the outcome is silence and not a failure.
    const auto silent = runOneShot(run(script(QStringLiteral("silent"), QStringLiteral("printf '\\377\\376'"))));
    EXPECT_EQ(silent.outcome, DictationStopOutcome::silence()) << "output that is not UTF-8 counts as empty";
}

TEST_F(OneShotRunnerTest, CeilingEndsAHungProgramAndSigkillFollowsAnIgnoredSigterm)
{
    // exec puts sleep in the shell's place, so the signal reaches the sleeping process itself and
    // no child is left behind.
    const auto hung = runOneShot(run(script(QStringLiteral("hung"), QStringLiteral("exec sleep 600")), 0.5));
    EXPECT_EQ(hung.outcome, DictationStopOutcome::engineFailure());
    EXPECT_TRUE(logged(QStringLiteral("test-engine exceeded 0.500000s watchdog — SIGTERM")));

    const auto started = std::chrono::steady_clock::now();
    // An ignored signal stays ignored across exec, so sleep does not react to SIGTERM either.
    // SIGKILL cannot be ignored, and it ends the run long before the 600 s are over.
    const auto stubborn = runOneShot(
        run(script(QStringLiteral("stubborn"), QStringLiteral("trap '' TERM\nexec sleep 600")), 0.5));
    EXPECT_EQ(stubborn.outcome, DictationStopOutcome::engineFailure());
    EXPECT_TRUE(logged(QStringLiteral("test-engine ignored SIGTERM — SIGKILL")));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST_F(OneShotRunnerTest, ProgressWatchEndsAProgramWhoseProgressStalls)
{
    // The 120 s ceiling is far away, so it is the progress watch that ends the program. It prints
    // one progress value and never another.
    auto r = run(script(QStringLiteral("stalls"), QStringLiteral("echo 'progress = 5%' >&2\nexec sleep 600")), 120);
    // The program writes its progress to the error output, so the watch depends on this capture.
    r.captureStderr = true;
    r.progress = ProgressWatch {0.5, 0.1};
    const auto result = runOneShot(r);
    EXPECT_EQ(result.outcome, DictationStopOutcome::engineFailure());
    EXPECT_TRUE(logged(QStringLiteral("test-engine progress watchdog: stalled — SIGTERM")));
}

TEST_F(OneShotRunnerTest, TeardownEndsRunningEnginePrograms)
{
    EngineProcessLauncher launcher;
    platform::ChildProcess::Options options;
    options.executable = script(QStringLiteral("long"), QStringLiteral("exec sleep 600"));
    auto child = launcher.start(options, {});
    ASSERT_TRUE(child);
    // The answer is the number of programs told to end. Once the child has exited it is no longer
    // counted, so the second call gives 0.
    EXPECT_EQ(launcher.terminateAll(), 1);
    EXPECT_TRUE(child->waitForExit(30));
    EXPECT_EQ(launcher.terminateAll(), 0);
}

/// A resident Whisper engine whose server was stopped by the quit.
class StoppedResident final : public WhisperRecognizing
{
public:
    // Whatever it is asked, it reports the server as unavailable, which puts runWhisper on its
    // path to the fallback program.
    WhisperResidentResult transcribe(const QString &, const STTLanguage &, const std::optional<QString> &, double) override
    {
        return WhisperResidentResult::unavailable(QStringLiteral("the Whisper server exited during inference. killed by signal 15"));
    }
    void warmUp() override {}
    void refreshAfterSleep() override {}
    void shutdown() override {}
};

TEST_F(OneShotRunnerTest, OnceTheQuitBeginsNoEngineProgramStartsAndTheRunningOnesEnd)
{
    EngineProcessLauncher launcher;
    platform::ChildProcess::Options options;
    options.executable = script(QStringLiteral("server"), QStringLiteral("exec sleep 600"));
    auto server = launcher.start(options, {});
    ASSERT_TRUE(server);
    // Unlike terminateAll, close also refuses later starts, and it keeps the given text as the
    // reason for them.
    EXPECT_EQ(launcher.close(QStringLiteral("Ondrel is quitting")), 1);
    EXPECT_TRUE(server->waitForExit(30));

    // The recognition under way finds its server gone and would fall back to
    // whisper-cli: refused at once, nothing started, no wait.
    const QString started = folder.filePath(QStringLiteral("started"));
    // Creating the marker is the program's first act, so a missing marker means that it never ran.
    const QString cli = script(QStringLiteral("whisper-cli"), QStringLiteral("touch '%1'\nexec sleep 600").arg(started));
    StoppedResident resident;
    WhisperRunRequest request;
    request.binary = cli;
    request.wavPath = folder.filePath(QStringLiteral("a.wav"));
    QFile(request.wavPath).open(QIODevice::WriteOnly);
    request.language = STTLanguage::automatic();
    // With a limit this long, a program that did start would hold the call for its 600 s of sleep,
    // and the 5 s bound below would catch it.
    request.deadlineSeconds = 900;
    request.resident = &resident;
    const auto before = std::chrono::steady_clock::now();
    // Both ways to an engine program get the closed launcher: Whisper with its lost resident, and
    // the plain runner.
    EXPECT_EQ(runWhisper(request, launcher).outcome, DictationStopOutcome::engineFailure());
    EXPECT_EQ(runOneShot(run(cli, 900), launcher).outcome, DictationStopOutcome::engineFailure());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_FALSE(QFile::exists(started)) << "no engine program started after the quit began";

    QString error;
    // The same options started a program before the close, so the refusal comes from the
    // launcher's state and not from the request.
    EXPECT_FALSE(launcher.start(options, {}, &error));
    EXPECT_EQ(error, QStringLiteral("Ondrel is quitting"));
}

} // namespace
