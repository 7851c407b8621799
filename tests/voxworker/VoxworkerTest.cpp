// End-to-end tests of the speech worker program, run from the application folder
// with the generated transducer models.

#include "voxworker/TestModels.h"
#include "TargetPaths.h"

#include "Platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>

#include <sys/stat.h>

using namespace ferrick;
using platform::ChildExitStatus;
using platform::ChildProcess;

namespace {

constexpr double generousSeconds = 30.0;
constexpr char usageText[] =
    "usage: voxworker --encoder=\u2026 --decoder=\u2026 --joiner=\u2026 --tokens=\u2026 [--num-threads=N]\n";

std::vector<float> noise(std::size_t count, unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> amplitude(-0.5f, 0.5f);
    std::vector<float> samples(count);
    for (float &sample : samples)
        sample = amplitude(random);
    return samples;
}

QByteArray header(quint32 id, quint32 count)
{
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian<quint32>(id, bytes.data());
    qToLittleEndian<quint32>(count, bytes.data() + 4);
    return bytes;
}

QByteArray frame(quint32 id, const std::vector<float> &samples)
{
    QByteArray bytes = header(id, quint32(samples.size()));
    bytes.append(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * sizeof(float)));
    return bytes;
}

QStringList modelArguments(const QString &variant)
{
    const QString dir = voxtest::testModelDir(variant);
    return {QStringLiteral("--encoder=%1/encoder.int8.onnx").arg(dir),
            QStringLiteral("--decoder=%1/decoder.int8.onnx").arg(dir),
            QStringLiteral("--joiner=%1/joiner.int8.onnx").arg(dir), QStringLiteral("--tokens=%1/tokens.txt").arg(dir),
            QStringLiteral("--num-threads=1")};
}

/// One worker process and its standard output split into lines.
class Worker
{
public:
    explicit Worker(const QStringList &arguments, const QString &executable = voxtest::voxworkerPath())
    {
        ChildProcess::Options options;
        options.executable = executable;
        options.arguments = arguments;
        m_process = ChildProcess::start(options, [this](const QByteArray &chunk) {
            std::lock_guard lock(m_mutex);
            if (chunk.isEmpty())
                m_ended = true;
            m_output += chunk;
            m_changed.notify_all();
        });
    }
    ~Worker()
    {
        if (m_process) {
            m_process->terminate(1.0);
            m_process->waitForExit(generousSeconds);
        }
    }

    bool started() const { return m_process != nullptr; }

    /// The next complete line, or none at the end of output / after the deadline.
    std::optional<QByteArray> nextLine()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::duration<double>(generousSeconds),
                           [this] { return m_output.contains('\n') || m_ended; });
        const qsizetype newline = m_output.indexOf('\n');
        if (newline < 0)
            return std::nullopt;
        QByteArray line = m_output.left(newline);
        m_output.remove(0, newline + 1);
        return line;
    }

    /// Everything written to standard output that is not yet taken, once it ended.
    QByteArray restOfOutput()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::duration<double>(generousSeconds), [this] { return m_ended; });
        return m_output;
    }

    bool send(const QByteArray &bytes) { return m_process->write(bytes, generousSeconds) == ChildProcess::WriteResult::Written; }
    void closeInput() { m_process->closeInput(); }

    std::optional<ChildExitStatus> exit()
    {
        if (!m_process->waitForExit(generousSeconds))
            return std::nullopt;
        return m_process->exitStatus();
    }
    QByteArray errorTail() const { return m_process->errorTail(); }

private:
    std::unique_ptr<ChildProcess> m_process;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArray m_output;
    bool m_ended = false;
};

const ChildExitStatus exited0 {ChildExitStatus::Kind::Exited, 0};
const ChildExitStatus exited2 {ChildExitStatus::Kind::Exited, 2};
const ChildExitStatus exited3 {ChildExitStatus::Kind::Exited, 3};
const ChildExitStatus exited64 {ChildExitStatus::Kind::Exited, 64};

class Voxworker : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const QString error = voxtest::ensureTestModels();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    /// A worker on the good model that has said READY.
    std::unique_ptr<Worker> readyWorker()
    {
        auto worker = std::make_unique<Worker>(modelArguments(QStringLiteral("good")));
        EXPECT_TRUE(worker->started());
        EXPECT_EQ(worker->nextLine(), QByteArray("READY"));
        return worker;
    }
};

} // namespace

TEST_F(Voxworker, AnswersEachFrameInOrderAndEndsWithItsInput)
{
    auto worker = readyWorker();
    ASSERT_TRUE(worker->send(frame(1, noise(16000))));
    EXPECT_EQ(worker->nextLine(), QByteArray("1\thello world"));

    // Frames below 400 samples are answered empty without recognition (the
    // library would abort on an empty stream); 400 is recognised.
    ASSERT_TRUE(worker->send(header(2, 0)));
    EXPECT_EQ(worker->nextLine(), QByteArray("2\t"));
    ASSERT_TRUE(worker->send(frame(3, noise(399))));
    EXPECT_EQ(worker->nextLine(), QByteArray("3\t"));
    ASSERT_TRUE(worker->send(frame(4, noise(400))));
    EXPECT_EQ(worker->nextLine(), QByteArray("4\thello world"));

    // Ids are echoed as they come, the largest included; a frame larger than
    // every earlier one and a smaller one after it both decode.
    ASSERT_TRUE(worker->send(frame(4294967295u, noise(48000, 2))));
    EXPECT_EQ(worker->nextLine(), QByteArray("4294967295\thello world"));
    ASSERT_TRUE(worker->send(frame(0, noise(8000, 3))));
    EXPECT_EQ(worker->nextLine(), QByteArray("0\thello world"));

    worker->closeInput();
    EXPECT_EQ(worker->exit(), exited0);
    EXPECT_EQ(worker->restOfOutput(), QByteArray());
}

TEST_F(Voxworker, AcceptsTheLargestFrameAndRefusesOneSampleMore)
{
    auto worker = readyWorker();
    ASSERT_TRUE(worker->send(frame(7, noise(960000))));
    EXPECT_EQ(worker->nextLine(), QByteArray("7\thello world"));

    // Only the header is sent: the worker must refuse before reading samples.
    ASSERT_TRUE(worker->send(header(8, 960001)));
    EXPECT_EQ(worker->exit(), exited2);
    EXPECT_EQ(worker->restOfOutput(), QByteArray());
}

struct TruncationCase {
    const char *name;
    QByteArray bytes; // sent, then the input is closed
};

/// Test names and failure messages show the row's name.
void PrintTo(const TruncationCase &row, std::ostream *out) { *out << row.name; }

class VoxworkerTruncation : public Voxworker, public ::testing::WithParamInterface<TruncationCase>
{
};

TEST_P(VoxworkerTruncation, EndsWithStatusTwoAndNoReply)
{
    auto worker = readyWorker();
    ASSERT_TRUE(worker->send(GetParam().bytes));
    worker->closeInput();
    EXPECT_EQ(worker->exit(), exited2);
    EXPECT_EQ(worker->restOfOutput(), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VoxworkerTruncation,
    ::testing::Values(TruncationCase {"ThreeHeaderBytes", header(1, 16000).left(3)},
                      TruncationCase {"SevenHeaderBytes", header(1, 16000).left(7)},
                      TruncationCase {"HalfTheSamples", frame(1, noise(16000)).left(8 + 4 * 8000)},
                      TruncationCase {"LastByteMissing", frame(1, noise(500)).chopped(1)}),
    [](const auto &info) { return std::string(info.param.name); });

struct StartCase {
    const char *name;
    QStringList arguments;
    ChildExitStatus status;
    QByteArray errorEnd; // how standard error ends
};

/// Test names and failure messages show the row's name.
void PrintTo(const StartCase &row, std::ostream *out) { *out << row.name; }

class VoxworkerStart : public Voxworker, public ::testing::WithParamInterface<StartCase>
{
};

TEST_P(VoxworkerStart, FailsBeforeReadyWithItsStatusAndMessage)
{
    Worker worker(GetParam().arguments);
    ASSERT_TRUE(worker.started());
    EXPECT_EQ(worker.exit(), GetParam().status);
    EXPECT_EQ(worker.restOfOutput(), QByteArray()); // no READY
    EXPECT_TRUE(worker.errorTail().endsWith(GetParam().errorEnd)) << worker.errorTail().constData();
}

namespace {

QStringList withoutArgument(QStringList arguments, int index)
{
    arguments.removeAt(index);
    return arguments;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, VoxworkerStart,
    ::testing::Values(
        StartCase {"NoArguments", {}, exited64, usageText},
        StartCase {"NoTokens", withoutArgument(modelArguments(QStringLiteral("good")), 3), exited64, usageText},
        // An option name without "=" does not count, even with the path after it.
        StartCase {"BareEncoderOption",
                   QStringList {QStringLiteral("--encoder"),
                                voxtest::testModelDir(QStringLiteral("good")) + QStringLiteral("/encoder.int8.onnx")}
                       + withoutArgument(modelArguments(QStringLiteral("good")), 0),
                   exited64, usageText},
        StartCase {"MissingModelFile", modelArguments(QStringLiteral("missing-file")), exited3,
                   "could not create the recognizer\n"},
        // The library ends the process itself on these malformed models; the
        // worker still ends with the status of a model that cannot be loaded.
        StartCase {"MissingMetadata", modelArguments(QStringLiteral("no-pred-hidden")), exited3,
                   "'pred_hidden' does not exist in the metadata\ncould not create the recognizer\n"},
        StartCase {"ShortTokensFile", modelArguments(QStringLiteral("short-tokens")), exited3,
                   "tokens.txt does not include the blank token <blk>\ncould not create the recognizer\n"}),
    [](const auto &info) { return std::string(info.param.name); });

struct SpoiltModelCase {
    const char *name;
    /// Spoils one file of a copy of the good model.
    std::function<void(const QString &folder)> spoil;
};

class VoxworkerSpoiltModel : public Voxworker, public ::testing::WithParamInterface<SpoiltModelCase>
{
};

// Files that are not a model end the worker with the status for a model that
// cannot be loaded, never with an abort, the library's own exit status or a
// worker that waits for ever.
TEST_P(VoxworkerSpoiltModel, EndsWithStatusThreeBeforeReady)
{
    QTemporaryDir copy;
    const QString good = voxtest::testModelDir(QStringLiteral("good"));
    for (const QString &name : QDir(good).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(good).filePath(name), copy.filePath(name)));
    GetParam().spoil(copy.path());

    Worker worker({QStringLiteral("--encoder=%1/encoder.int8.onnx").arg(copy.path()),
                   QStringLiteral("--decoder=%1/decoder.int8.onnx").arg(copy.path()),
                   QStringLiteral("--joiner=%1/joiner.int8.onnx").arg(copy.path()),
                   QStringLiteral("--tokens=%1/tokens.txt").arg(copy.path()), QStringLiteral("--num-threads=1")});
    ASSERT_TRUE(worker.started());
    EXPECT_EQ(worker.exit(), exited3);
    EXPECT_EQ(worker.restOfOutput(), QByteArray()); // no READY
    EXPECT_TRUE(worker.errorTail().endsWith("could not create the recognizer\n")) << worker.errorTail().constData();
}

namespace {

void replaceFile(const QString &path, const QByteArray &bytes)
{
    QFile::remove(path);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray randomBytes(int count)
{
    std::mt19937 random(5);
    QByteArray bytes(count, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random() & 0xff);
    return bytes;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, VoxworkerSpoiltModel,
    ::testing::Values(
        SpoiltModelCase {"EmptyEncoder", [](const QString &d) { replaceFile(d + "/encoder.int8.onnx", {}); }},
        SpoiltModelCase {"RandomBytesEncoder",
                         [](const QString &d) { replaceFile(d + "/encoder.int8.onnx", randomBytes(5000)); }},
        SpoiltModelCase {"TextAsEncoder",
                         [](const QString &d) { replaceFile(d + "/encoder.int8.onnx", fileBytes(d + "/tokens.txt")); }},
        // A valid ONNX file that is not this model's encoder: no metadata.
        SpoiltModelCase {"DecoderAsEncoder",
                         [](const QString &d) {
                             replaceFile(d + "/encoder.int8.onnx", fileBytes(d + "/decoder.int8.onnx"));
                         }},
        SpoiltModelCase {"RandomBytesJoiner",
                         [](const QString &d) { replaceFile(d + "/joiner.int8.onnx", randomBytes(3000)); }},
        SpoiltModelCase {"EmptyTokens", [](const QString &d) { replaceFile(d + "/tokens.txt", {}); }},
        SpoiltModelCase {"EncoderIsANamedPipe",
                         [](const QString &d) {
                             QFile::remove(d + "/encoder.int8.onnx");
                             ::mkfifo(QFile::encodeName(d + "/encoder.int8.onnx").constData(), 0600);
                         }},
        SpoiltModelCase {"EncoderIsAFolder",
                         [](const QString &d) {
                             QFile::remove(d + "/encoder.int8.onnx");
                             QDir().mkpath(d + "/encoder.int8.onnx");
                         }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Voxworker, FirstOfARepeatedOptionWins)
{
    QStringList arguments = modelArguments(QStringLiteral("good"));
    arguments.append(QStringLiteral("--encoder=/nonexistent/encoder.onnx"));
    Worker worker(arguments);
    EXPECT_EQ(worker.nextLine(), QByteArray("READY"));
    worker.closeInput();
    EXPECT_EQ(worker.exit(), exited0);
}

TEST_F(Voxworker, RefusesALibraryOfAnotherRelease)
{
    // The worker beside a library that reports another version (built by the tests).
    const QString stub = QStringLiteral(ONDREL_SHERPA_VERSION_STUB_DIR "/MacOS/Ferrick_FerrickSTT.bundle/sherpa-bin/voxworker");
    Worker worker(modelArguments(QStringLiteral("good")), stub);
    ASSERT_TRUE(worker.started());
    EXPECT_EQ(worker.exit(), exited3);
    EXPECT_EQ(worker.restOfOutput(), QByteArray());
    EXPECT_EQ(worker.errorTail(), QByteArray("voxworker: needs the sherpa-onnx library 1.13.8, found 0.0.1-stub\n"));
}
