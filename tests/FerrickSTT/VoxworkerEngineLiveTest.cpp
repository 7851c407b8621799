// The engine against the real speech worker and the generated model.

#include "FerrickSTT/ProcessResidentTransport.h"
#include "FerrickSTT/VoxworkerEngine.h"

#include "voxworker/TestModels.h"

#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <mutex>
#include <random>

using namespace ferrick;
using namespace ferrick::stt;

namespace {

// The fixed seed gives the same samples on every run, so a failure can be repeated.
std::vector<float> noise(std::size_t count)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> amplitude(-0.5f, 0.5f);
    std::vector<float> samples(count);
    for (float &sample : samples)
        sample = amplitude(random);
    return samples;
}

/// A real worker whose next write is caught mid-flight: the worker is stopped,
/// the frame goes into its pipe, and it is killed before it can answer.
class KilledOnNextWrite final : public ResidentTransport
{
public:
    explicit KilledOnNextWrite(std::shared_ptr<ProcessResidentTransport> inner)
        : m_inner(std::move(inner))
    {
    }
    // Good for one write: `write` clears it before it touches the process, and later writes go
    // straight through.
    bool armed = false;

    bool isRunning() const override { return m_inner->isRunning(); }
    bool write(const QByteArray &bytes) override
    {
        if (!armed)
            return m_inner->write(bytes);
        armed = false;
        // The worker is alive and unreaped while stopped, so its pid is its own.
        const pid_t pid = static_cast<pid_t>(m_inner->processId());
        ::kill(pid, SIGSTOP);
        // Nothing drains the pipe while the worker is stopped, so it takes only as much as it has
        // room for.
        const bool written = m_inner->write(bytes);
        ::kill(pid, SIGKILL);
        // The result from before the kill is passed on. The engine therefore believes the piece
        // was taken and learns of the death only while it waits for the answer.
        return written;
    }
    std::optional<QString> readLine(double timeout) override { return m_inner->readLine(timeout); }
    void terminate() override { m_inner->terminate(); }
    QString diagnostics() const override { return m_inner->diagnostics(); }
    std::optional<int> exitCode() const override { return m_inner->exitCode(); }

private:
    std::shared_ptr<ProcessResidentTransport> m_inner;
};

// Puts a real worker process behind the engine but keeps clock and main queue manual, so that ten
// idle minutes pass at once while start-up and decoding take real time. Each started worker is
// kept in `workers`, which lets a test count them and look at one that the engine has already
// dropped.
class VoxworkerEngineLive : public ::testing::Test
{
protected:
    // Runs once for the suite, so the tests share the models. An empty string means they are
    // ready.
    static void SetUpTestSuite()
    {
        const QString error = voxtest::ensureTestModels();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    // Read when a worker is started, not when the engine is made: a change takes effect with the
    // next worker.
    QString modelVariant = QStringLiteral("good");
    bool killNextWorkerMidPiece = false;

    platform::ManualClock clock {0};
    platform::ManualMainQueue mainQueue {clock};
    platform::CaptureLogSink::Installed log;
    // Guards `workers`: the start function adds to it on the engine's queue while the test thread
    // reads it.
    std::mutex workersMutex;
    std::vector<std::shared_ptr<ResidentTransport>> workers;

    // Declared after everything its callbacks use, so those members exist before the engine can
    // call them.
    std::shared_ptr<VoxworkerEngine> engine = VoxworkerEngine::create(
        [this]() -> std::shared_ptr<ResidentTransport> {
            auto real = ProcessResidentTransport::start(
                voxtest::voxworkerPath(), ParakeetEngine::ModelFiles::inDirectory(voxtest::testModelDir(modelVariant)),
                1);
            // Passes a failed start on to the engine as null; nothing is added to `workers`, so
            // the counts hold only processes that really started.
            if (!real)
                return nullptr;
            auto worker = std::make_shared<KilledOnNextWrite>(real);
            // Takes the request and clears it in one step, so the replacement worker is an
            // ordinary one.
            worker->armed = std::exchange(killNextWorkerMidPiece, false);
            std::lock_guard lock(workersMutex);
            workers.push_back(worker);
            return worker;
        },
        30,
        VoxworkerEngine::Idle {600, [this] { return clock.now(); },
                               [this](double delay, std::function<void()> job) {
                                   mainQueue.postAfter(delay, std::move(job));
                               }},
        mainQueue);

    // The engine's callbacks use the fixture's members, so it is shut down and released before
    // they are destroyed.
    ~VoxworkerEngineLive() override
    {
        engine->shutdown();
        engine.reset();
    }

    // Two waits are needed: the engine's queue does the work, then the main queue delivers the
    // callback. `result` is captured by reference, so the callback has to run before this returns.
    // A missing callback fails the test and yields a failure value.
    PieceRecognition recognize(std::size_t count = 16000)
    {
        std::optional<PieceRecognition> result;
        engine->recognize(noise(count), [&](PieceRecognition value) { result = value; });
        engine->waitUntilQueueIsIdle();
        mainQueue.runPending();
        EXPECT_TRUE(result.has_value());
        return result.value_or(PieceRecognition::failure());
    }

    std::size_t workerCount()
    {
        std::lock_guard lock(workersMutex);
        return workers.size();
    }
    // Returns a shared pointer, so the worker stays usable after the lock is released, even if the
    // engine lets it go. An index that was never started throws.
    std::shared_ptr<ResidentTransport> worker(std::size_t index)
    {
        std::lock_guard lock(workersMutex);
        return workers.at(index);
    }
};

} // namespace

TEST_F(VoxworkerEngineLive, WarmsUpThenRecognisesOnTheSameWorker)
{
    bool warmed = false;
    engine->warmUp([&] { warmed = true; });
    engine->waitUntilQueueIsIdle();
    mainQueue.runPending();
    EXPECT_TRUE(warmed);
    // The warm-up has started the worker; the two pieces below must not start another.
    EXPECT_EQ(workerCount(), 1u);
    EXPECT_EQ(engine->lastFailure(), std::nullopt);

    EXPECT_EQ(recognize(), PieceRecognition::text(QStringLiteral("hello world")));
    EXPECT_EQ(recognize(200), PieceRecognition::silence()); // below the worker's minimum
    EXPECT_EQ(workerCount(), 1u);
    EXPECT_TRUE(worker(0)->isRunning());
}

TEST_F(VoxworkerEngineLive, WorkerKilledMidPieceIsReportedAndReplaced)
{
    killNextWorkerMidPiece = true;
    // The piece in flight is lost, not sent again to a new worker.
    EXPECT_EQ(recognize(8000), PieceRecognition::failure());
    EXPECT_EQ(engine->lastFailure(),
              QStringLiteral("the resident helper exited while a piece was in flight \u2014 replacing it. "
                             "killed by signal 9"));

    EXPECT_EQ(recognize(), PieceRecognition::text(QStringLiteral("hello world")));
    EXPECT_EQ(workerCount(), 2u);
    // One success clears the failure left by the killed worker.
    EXPECT_EQ(engine->lastFailure(), std::nullopt);
}

TEST_F(VoxworkerEngineLive, OversizedPieceEndsTheWorkerAndIsReported)
{
    // 960000 samples are 60 s at 16000 a second; this is one sample more, and the worker quits
    // with status 2.
    EXPECT_EQ(recognize(960001), PieceRecognition::failure());
    const QString failure = engine->lastFailure().value_or(QString());
    // Depending on how much of the frame the pipe took before the worker quit.
    EXPECT_TRUE(failure == QStringLiteral("the resident helper exited while a piece was in flight \u2014 replacing it. exit 2")
                || failure == QStringLiteral("the resident helper did not take a piece \u2014 replacing it. exit 2"))
        << failure.toStdString();
    // Only the piece was at fault, so a fresh worker handles the next one normally.
    EXPECT_EQ(recognize(), PieceRecognition::text(QStringLiteral("hello world")));
}

TEST_F(VoxworkerEngineLive, MalformedModelEndsTheWorkerAndIsReportedWithItsStatusAndTail)
{
    modelVariant = QStringLiteral("no-pred-hidden");
    EXPECT_EQ(recognize(), PieceRecognition::failure());
    const QString failure = engine->lastFailure().value_or(QString());
    EXPECT_TRUE(failure.startsWith(QStringLiteral("the resident helper exited before READY. exit 3; stderr tail: ")))
        << failure.toStdString();
    EXPECT_TRUE(failure.endsWith(QStringLiteral("'pred_hidden' does not exist in the metadata\n"
                                                "could not create the recognizer")))
        << failure.toStdString();

    // This engine is created without a model stamp, so status 3 does not hold back further starts.
    // Each call below launches a worker for whichever variant is set at that moment.
    modelVariant = QStringLiteral("missing-file");
    EXPECT_EQ(recognize(), PieceRecognition::failure());
    EXPECT_TRUE(engine->lastFailure().value_or(QString()).startsWith(
        QStringLiteral("the resident helper exited before READY. exit 3; stderr tail: ")));
    EXPECT_TRUE(engine->lastFailure().value_or(QString()).endsWith(QStringLiteral("could not create the recognizer")));

    modelVariant = QStringLiteral("good");
    EXPECT_EQ(recognize(), PieceRecognition::text(QStringLiteral("hello world")));
}

TEST_F(VoxworkerEngineLive, IdleWorkerIsReleasedOnTheManualClock)
{
    EXPECT_EQ(recognize(), PieceRecognition::text(QStringLiteral("hello world")));
    // One second short of the 600 s limit, counted from the piece above.
    mainQueue.advance(599);
    // The idle job runs on the main queue but hands its work to the engine's queue; without this
    // wait the check could come too early.
    engine->waitUntilQueueIsIdle();
    EXPECT_TRUE(worker(0)->isRunning());

    mainQueue.advance(1);
    engine->waitUntilQueueIsIdle();
    EXPECT_TRUE(log->contains(platform::LogLevel::Notice,
                              QStringLiteral("the resident helper has been idle for 600 s \u2014 letting it go")));
    // Terminated: its input closed and SIGTERM sent; wait for the end itself.
    for (int i = 0; i < 300 && worker(0)->isRunning(); ++i)
        worker(0)->readLine(0.1);
    // The loop above gives up after 300 reads of 0.1 s, about 30 s, so a worker that refuses to
    // end fails here instead of hanging the test.
    EXPECT_FALSE(worker(0)->isRunning());

    EXPECT_EQ(recognize(), PieceRecognition::text(QStringLiteral("hello world")));
    // Letting the worker go is no failure: the next piece simply starts a second one.
    EXPECT_EQ(workerCount(), 2u);
}

// Uses the factory that chooses timeouts and idle handling itself; only the worker's path, the
// model files and the main queue come from the test.
TEST(VoxworkerEngineForWorker, RecognisesWithTheProductionSettings)
{
    ASSERT_TRUE(voxtest::ensureTestModels().isEmpty());
    platform::ManualClock clock {0};
    platform::ManualMainQueue mainQueue {clock};
    auto engine = VoxworkerEngine::createForWorker(
        voxtest::voxworkerPath(), ParakeetEngine::ModelFiles::inDirectory(voxtest::testModelDir(QStringLiteral("good"))),
        mainQueue);
    std::optional<PieceRecognition> result;
    engine->recognize(noise(16000), [&](PieceRecognition value) { result = value; });
    engine->waitUntilQueueIsIdle();
    mainQueue.runPending();
    EXPECT_EQ(result, PieceRecognition::text(QStringLiteral("hello world")));
    EXPECT_EQ(mainQueue.pendingCount(), 1); // the idle check, 600 s out
    // There is no fixture here to end the worker process, so the test does it.
    engine->shutdown();
}

TEST(VoxworkerEngineForWorker, ModelThatCannotBeLoadedWaitsForItsFilesToChange)
{
    ASSERT_TRUE(voxtest::ensureTestModels().isEmpty());
    // The model files are spoilt and replaced in this copy, so the shared test models stay intact.
    // The directory is deleted at the end of the test.
    QTemporaryDir copy;
    const QString good = voxtest::testModelDir(QStringLiteral("good"));
    for (const QString &name : QDir(good).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(good).filePath(name), copy.filePath(name)));
    const QString encoder = copy.filePath(QStringLiteral("encoder.int8.onnx"));
    ASSERT_TRUE(QFile::remove(encoder));
    {
        // The inner scope closes the file, so its contents are written out before a worker opens
        // it.
        QFile spoilt(encoder);
        ASSERT_TRUE(spoilt.open(QIODevice::WriteOnly));
        spoilt.write("not a model");
    }

    platform::ManualClock clock {0};
    platform::ManualMainQueue mainQueue {clock};
    auto engine = VoxworkerEngine::createForWorker(voxtest::voxworkerPath(),
                                                   ParakeetEngine::ModelFiles::inDirectory(copy.path()), mainQueue);
    // Returns the optional itself: a callback that never came is empty and equals neither a
    // failure nor a text.
    const auto recognizeOnce = [&] {
        std::optional<PieceRecognition> result;
        engine->recognize(noise(16000), [&](PieceRecognition value) { result = value; });
        engine->waitUntilQueueIsIdle();
        mainQueue.runPending();
        return result;
    };
    EXPECT_EQ(recognizeOnce(), PieceRecognition::failure());
    EXPECT_TRUE(engine->lastFailure().value_or(QString()).startsWith(
        QStringLiteral("the resident helper exited before READY. exit 3; ")));
    // The files are unchanged since the failed load, so this piece fails with the remembered
    // reason behind a new opening sentence.
    EXPECT_EQ(recognizeOnce(), PieceRecognition::failure());
    EXPECT_TRUE(engine->lastFailure().value_or(QString()).startsWith(
        QStringLiteral("the model cannot be loaded; not trying again until its files change. ")));

    // A new download puts a new file in place.
    ASSERT_TRUE(QFile::remove(encoder));
    // `QFile::copy` does not overwrite, which is why the spoilt file is removed first. The changed
    // file alone makes the engine try again.
    ASSERT_TRUE(QFile::copy(QDir(good).filePath(QStringLiteral("encoder.int8.onnx")), encoder));
    EXPECT_EQ(recognizeOnce(), PieceRecognition::text(QStringLiteral("hello world")));
    engine->shutdown();
}

