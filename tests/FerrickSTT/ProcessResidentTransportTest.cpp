/*
 * Drives ProcessResidentTransport with real child processes and checks launching, line splitting,
 * writing, diagnostics and termination. Most workers are short /bin/sh scripts; /bin/echo and the
 * voxworker program serve the other cases. A script can block on read until the test writes to it,
 * or print a word once it is ready, so the order of events does not hang on timing. Diagnostics
 * are compared with their final text only after the worker's end has been seen.
 */
#include "FerrickSTT/ProcessResidentTransport.h"

#include "voxworker/TestModels.h"

#include "Platform/fake/CaptureLogSink.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace ferrick;
using namespace ferrick::stt;

namespace {

// Upper bound for reads that should succeed even on a slow machine; a read meant to time out uses
// a short value instead.
constexpr double generousSeconds = 30.0;

// EXPECT is used because GoogleTest's ASSERT macros return without a value and so do not compile
// in a function that returns one.
std::shared_ptr<ProcessResidentTransport> shellWorker(const QString &script)
{
    auto transport = ProcessResidentTransport::start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    EXPECT_NE(transport, nullptr);
    return transport;
}

// Waits by reading in steps of 0.1 s and throws the lines away, so read the lines a case cares
// about before calling it.
bool waitForEnd(ResidentTransport &transport)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (transport.isRunning() && std::chrono::steady_clock::now() < deadline)
        transport.readLine(0.1);
    return !transport.isRunning();
}

} // namespace

TEST(ProcessResidentTransport, StartsTheWorkerWithExactlyFiveArguments)
{
    const auto files = ParakeetEngine::ModelFiles::inDirectory(QStringLiteral("/m"));
    auto transport = ProcessResidentTransport::start(QStringLiteral("/bin/echo"), files, 4);
    ASSERT_NE(transport, nullptr);
    // echo prints its arguments on one line joined by spaces, which makes their order and exact
    // spelling visible here.
    EXPECT_EQ(transport->readLine(generousSeconds),
              QStringLiteral("--encoder=/m/encoder.int8.onnx --decoder=/m/decoder.int8.onnx "
                             "--joiner=/m/joiner.int8.onnx --tokens=/m/tokens.txt --num-threads=4"));
}

TEST(ProcessResidentTransport, LaunchFailureIsLoggedAndGivesNothing)
{
    platform::CaptureLogSink::Installed log;
    EXPECT_EQ(ProcessResidentTransport::start(QStringLiteral("/nonexistent/voxworker"), QStringList()), nullptr);
    EXPECT_TRUE(log->contains(platform::LogLevel::Error,
                              QStringLiteral("could not launch the resident helper: No such file or directory")));
}

TEST(ProcessResidentTransport, SplitsOutputIntoLinesAsItArrives)
{
    // "READY\n" and the start of the next line come in one chunk; the rest of
    // that line only after we write.
    auto worker = shellWorker(QStringLiteral("printf 'READY\\nfir'; read go; printf 'st\\na\\nb\\n\\377ok\\n'; read end"));
    EXPECT_EQ(worker->readLine(generousSeconds), QStringLiteral("READY"));
    EXPECT_EQ(worker->readLine(0.2), std::nullopt); // the unfinished line stays pending
    EXPECT_TRUE(worker->isRunning());
    // This line releases "read go"; the script then prints "st", which completes the pending
    // "fir".
    ASSERT_TRUE(worker->write("go\n"));
    EXPECT_EQ(worker->readLine(generousSeconds), QStringLiteral("first"));
    EXPECT_EQ(worker->readLine(generousSeconds), QStringLiteral("a"));
    EXPECT_EQ(worker->readLine(generousSeconds), QStringLiteral("b"));
    EXPECT_EQ(worker->readLine(generousSeconds), QStringLiteral("\ufffdok")); // invalid UTF-8 is repaired
    // Diagnostics stay empty while the worker runs, even after it has written output.
    EXPECT_EQ(worker->diagnostics(), QString());
    // Releases the script's last command, so the shell leaves with the status of a successful
    // read, 0.
    ASSERT_TRUE(worker->write("end\n"));
    // Once the output has ended, a read returns none at once and the end shows.
    EXPECT_EQ(worker->readLine(generousSeconds), std::nullopt);
    EXPECT_FALSE(worker->isRunning());
    EXPECT_EQ(worker->diagnostics(), QStringLiteral("exit 0"));
}

TEST(ProcessResidentTransport, DiagnosticsTellTheExitAndTheTrimmedErrorTail)
{
    ASSERT_TRUE(voxtest::ensureTestModels().isEmpty());
    // Without arguments the worker writes its usage to standard error and nothing to standard
    // output, so the first read already finds the end.
    auto worker = ProcessResidentTransport::start(voxtest::voxworkerPath(), QStringList());
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->readLine(generousSeconds), std::nullopt);
    EXPECT_FALSE(worker->isRunning());
    EXPECT_EQ(worker->diagnostics(),
              QStringLiteral("exit 64; stderr tail: usage: voxworker --encoder=\u2026 --decoder=\u2026 "
                             "--joiner=\u2026 --tokens=\u2026 [--num-threads=N]"));
    // Writing to a worker that has gone fails instead of ending the application.
    EXPECT_FALSE(worker->write(QByteArray(100000, 'x')));
}

TEST(ProcessResidentTransport, WriteToAWorkerThatClosedItsInputFails)
{
    // The shell closes its input before it prints, so once "closed" is read the pipe has no reader
    // left. exec puts sleep in the shell's place, and the signal reaches the only process there
    // is.
    auto worker = shellWorker(QStringLiteral("exec 0<&-; echo closed; exec sleep 60"));
    EXPECT_EQ(worker->readLine(generousSeconds), QStringLiteral("closed"));
    // The worker is still alive here: the write fails because of the closed pipe, not because of
    // an exit.
    EXPECT_FALSE(worker->write(QByteArray(100000, 'x')));
    worker->terminate();
    ASSERT_TRUE(waitForEnd(*worker));
    EXPECT_EQ(worker->diagnostics(), QStringLiteral("killed by signal 15"));
}

TEST(ProcessResidentTransport, TerminateKillsAWorkerThatIgnoresSigterm)
{
    // An ignored signal stays ignored across exec, so sleep ignores SIGTERM just as the shell did.
    // Printing after the trap makes sure it is in place before terminate() is called.
    auto worker = shellWorker(QStringLiteral("trap '' TERM; echo ready; echo kept; exec sleep 60"));
    EXPECT_EQ(worker->readLine(generousSeconds), QStringLiteral("ready"));
    ASSERT_EQ(worker->readLine(generousSeconds), QStringLiteral("kept")); // queued before terminate
    worker->terminate();
    ASSERT_TRUE(waitForEnd(*worker)); // SIGKILL about 2 s later
    EXPECT_EQ(worker->diagnostics(), QStringLiteral("killed by signal 9"));
    worker->terminate(); // again: nothing further
}
