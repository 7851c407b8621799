/*
 * Exercises the reader that turns media commands and a line stream into runs of a helper program,
 * first against fakes that record each run, then against real shell scripts. In the first half a
 * test calls the reader, plays the process's part by hand through done, onChunk and onEnd, and
 * checks the recorded arguments, the log and the count of terminations. The second half drives the
 * live process class, whose outcomes arrive through the Qt event loop, so those tests have to pump
 * events until an outcome shows up.
 */
#include "FerrickMedia/LiveAdapterProcesses.h"
#include "FerrickMedia/MprisAdapterReader.h"
#include "MediaTestDoubles.h"
#include "Platform/ChildProcessLauncher.h"
#include "Platform/QtMainQueue.h"
#include "Platform/fake/CaptureLogSink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ferrick::media {
namespace {

using test::FakeAdapterProcesses;

const QString helper = QStringLiteral("/app/Ferrick_FerrickMedia.bundle/mpris-adapter");

class MprisAdapterReaderTest : public testing::Test
{
protected:
    QStringList errors() const { return logs->messages(platform::LogLevel::Error); }

    platform::CaptureLogSink::Installed logs;
    FakeAdapterProcesses processes;
    // The reader asks for this through a callback that captures the fixture, so a test can change
    // the path after the reader was built.
    std::optional<QString> helperPath = helper;
    MprisAdapterReader reader{processes, [this] { return helperPath; }};
};

TEST_F(MprisAdapterReaderTest, CommandsRunTheHelperWithTheirVerbs)
{
    reader.send(MediaCommand::NextTrack);
    reader.send(MediaCommand::PreviousTrack);
    reader.send(MediaCommand::TogglePlayPause);
    reader.seek(1.5);
    reader.setSpeed(1.5);
    reader.setSpeed(2);
    QStringList lines;
    for (const auto &command : processes.commands) {
        EXPECT_EQ(command->program, helper);
        EXPECT_EQ(command->limits.timeoutSeconds, 5);
        lines.append(command->arguments.join(u' '));
    }
    // The seek goes out in whole microseconds, 1.5 s × 1,000,000 = 1500000, while a whole speed
    // still carries a decimal, so 2 is written 2.0.
    EXPECT_EQ(lines, (QStringList{"send 4", "send 5", "send 2", "seek 1500000", "speed 1.5", "speed 2.0"}));
}

TEST_F(MprisAdapterReaderTest, ASeekThatIsNoPositionSendsNothing)
{
    // NaN and infinity have no integer value, and 1e13 s would be 1e19 µs, above the signed 64-bit
    // limit of about 9.2e18. Each refusal costs one error line and starts no process.
    reader.seek(std::numeric_limits<double>::quiet_NaN());
    reader.seek(std::numeric_limits<double>::infinity());
    reader.seek(1e13); // beyond a 64-bit count of microseconds
    EXPECT_TRUE(processes.commands.empty());
    EXPECT_EQ(errors().size(), 3);
    // This is −1.5 µs, a tie: rounding halves upward would give −1.
    EXPECT_EQ(MprisAdapterReader::microseconds(-0.0000015), -2) << "halves away from zero";
}

TEST_F(MprisAdapterReaderTest, FailuresReachTheLogWithTheirFirstErrorLine)
{
    reader.send(MediaCommand::NextTrack);
    reader.seek(1.5);
    reader.send(MediaCommand::Play);
    reader.send(MediaCommand::Pause);
    // The outcome lists exit status, timed out, too much output, output and error text, in that
    // order.
    processes.commands[0]->done({2, false, false, {}, {}});
    // Blank lines are skipped and the first line with text is trimmed, so the log gets boom and
    // not the line after it.
    processes.commands[1]->done({1, false, false, {}, QStringLiteral("\n   \n  boom  \nmore\n")});
    // Exit 0 is a success even with error text, so this one adds no entry and four outcomes make
    // three errors.
    processes.commands[2]->done({0, false, false, {}, QStringLiteral("chatter")});
    processes.commands[3]->done({std::nullopt, true, false, {}, {}});
    EXPECT_EQ(errors(), (QStringList{"media command next-track failed: exit 2",
                                     "media command seek 1500000µs failed: exit 1: boom",
                                     "media command pause failed: no answer within 5 s"}));
    // The error text is cut to 200 of its 250 characters and marked with an ellipsis. The exit
    // prefix does not count towards the 200.
    EXPECT_EQ(MprisAdapterReader::failureReason(3, QString(250, QLatin1Char('x'))),
              QStringLiteral("exit 3: ") + QString(200, QLatin1Char('x')) + QStringLiteral("…"));
}

TEST_F(MprisAdapterReaderTest, AMissingHelperEndsTheStreamAtOnceAndRunsNothing)
{
    helperPath.reset();
    int terminations = 0;
    // The termination callback has to come from within start itself, because no process exists
    // that could report an end later.
    reader.start([](const QString &) {}, [&] { ++terminations; });
    reader.send(MediaCommand::Play);
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(processes.streams.empty() && processes.commands.empty());
    // Two entries, one for the start and one for the command: each looks for the helper anew and
    // logs its absence.
    EXPECT_EQ(errors(), QStringList(2, QStringLiteral("media adapter resources missing — degrading to no-media")));
}

TEST_F(MprisAdapterReaderTest, StreamDeliversWholeLinesAndReportsOnlyItsOwnEnd)
{
    QStringList lines;
    int terminations = 0;
    reader.start([&](const QString &line) { lines.append(line); }, [&] { ++terminations; });
    ASSERT_EQ(processes.streams.size(), 1u);
    EXPECT_EQ(processes.streams[0]->arguments, (QStringList{"stream", "--no-diff"}));
    // Without a newline nothing is delivered yet. The next chunk completes this line, brings a
    // whole {} and leaves a lone { waiting.
    processes.streams[0]->onChunk("{\"title\":\"a");
    processes.streams[0]->onChunk("\"}\n{}\n{");
    EXPECT_EQ(lines, (QStringList{R"({"title":"a"})", "{}"}));

    reader.stop();
    EXPECT_TRUE(processes.streams[0]->terminated);
    // A process that was told to stop still reports its end, and the reader has to tell that from
    // an end nobody asked for.
    processes.streams[0]->onEnd();
    EXPECT_EQ(terminations, 0) << "a stop asked for is not a termination";

    reader.start([&](const QString &line) { lines.append(line); }, [&] { ++terminations; });
    processes.streams[1]->onChunk("\n"); // the rest of the old stream is gone
    // This end was not asked for, so it is reported once and the reader no longer counts as
    // streaming.
    processes.streams[1]->onEnd();
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(reader.isStreaming());
}

// The live processes against small shell programs standing in for the helper.
class LiveAdapterProcessesTest : public testing::Test
{
protected:
    // Writes the body to a new executable file and returns its path. The counter keeps two scripts
    // of one test apart, and the file is closed before it is run because Linux can refuse to
    // execute a file that is still open for writing.
    QString script(const QString &body)
    {
        const QString path = dir.filePath(QStringLiteral("helper-%1").arg(++count));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Starts the program and pumps the event loop until the outcome callback has run, for about 10
    // seconds at most. The limits passed in must therefore end the command sooner than that.
    // Without an outcome the test fails, but a default one is returned so that the caller can
    // still read its fields.
    AdapterCommandOutcome runToEnd(const QString &program, CommandLimits limits)
    {
        std::optional<AdapterCommandOutcome> outcome;
        QString error;
        EXPECT_TRUE(static_cast<bool>(
            processes.runCommand(program, {}, limits, [&](const AdapterCommandOutcome &o) { outcome = o; }, &error)))
            << error.toStdString();
        QElapsedTimer waited;
        waited.start();
        while (!outcome && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_TRUE(outcome);
        return outcome.value_or(AdapterCommandOutcome{});
    }

    QTemporaryDir dir;
    int count = 0;
    platform::QtMainQueue mainQueue;
    platform::ChildProcessLauncher launcher;
    // Declared after the launcher and the queue it is built from, so it is destroyed before them.
    LiveAdapterProcesses processes{launcher, mainQueue};
};

TEST_F(LiveAdapterProcessesTest, ReportsStatusOutputAndErrorText)
{
    // The limits are the time-out in seconds and the output cap. The two output channels must come
    // back apart, each with its newline.
    const AdapterCommandOutcome outcome = runToEnd(script("echo answer; echo trouble >&2; exit 3"), {5, 100});
    EXPECT_EQ(outcome.exitStatus, 3);
    EXPECT_EQ(outcome.output, "answer\n");
    EXPECT_EQ(outcome.errorText, "trouble\n");
}

TEST_F(LiveAdapterProcessesTest, EndsAHungCommandAtItsTimeOut)
{
    // The shell writes its own pid, and exec lets sleep take over that same pid, so the file names
    // the process that has to die. An ignored signal stays ignored across exec.
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // Ignores SIGTERM, so only the SIGKILL that follows ends it.
    const AdapterCommandOutcome outcome =
        runToEnd(script("trap '' TERM; echo $$ > " + pidFile + "; exec sleep 30"), {0.3, 0});
    EXPECT_TRUE(outcome.timedOut);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString proc = QStringLiteral("/proc/") + QString::fromUtf8(file.readAll()).trimmed();
    QElapsedTimer waited;
    waited.start();
    // A pid keeps its /proc entry until the process is reaped. That may happen after the outcome
    // was reported, so events are pumped for up to 5 seconds more.
    while (QFile::exists(proc) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(QFile::exists(proc)) << "the helper outlived its time-out";
}

TEST_F(LiveAdapterProcessesTest, ACommandThatClosesItsOutputAndKeepsRunningTimesOutAndIsEnded)
{
    // Closing standard output before exec makes the reading side see the end of the output while
    // the process lives on. The end of output must not be taken for the end of the command.
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // Longer than the two seconds a closed output was once given to end in.
    const AdapterCommandOutcome outcome =
        runToEnd(script("echo $$ > " + pidFile + "; exec >&-; exec sleep 30"), {3, 100});
    EXPECT_TRUE(outcome.timedOut);
    // A command ended at its time-out has no exit status of its own, so the field stays empty
    // instead of holding a 0 that would look like success.
    EXPECT_FALSE(outcome.exitStatus);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString proc = QStringLiteral("/proc/") + QString::fromUtf8(file.readAll()).trimmed();
    QElapsedTimer waited;
    waited.start();
    while (QFile::exists(proc) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(QFile::exists(proc)) << "the command outlived its time-out";
}

TEST_F(LiveAdapterProcessesTest, RefusesOutputBeyondTheCapWhole)
{
    // Five bytes against a cap of 5 still pass; the sixth goes over.
    EXPECT_EQ(runToEnd(script("printf 12345"), {5, 5}).output, "12345");
    // The helper is still running when its output goes over the cap: the cap ends it, long before its time-out.
    const AdapterCommandOutcome over = runToEnd(script("printf 123456; exec sleep 30"), {20, 5});
    // The 20-second time-out is longer than runToEnd waits, so an outcome can arrive in time here
    // only through the cap.
    EXPECT_TRUE(over.tooMuchOutput);
    EXPECT_TRUE(over.output.isEmpty());
}

} // namespace
} // namespace ferrick::media
