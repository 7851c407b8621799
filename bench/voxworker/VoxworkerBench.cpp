// Decodes the same audio through the speech worker and through the C API in
// this process, and reports what the worker adds per frame and how much memory
// it keeps resident.
//
//   VoxworkerBench [--benchmark_filter=...]
//
// Uses the generated test model (decoding cost is tiny, so the figures show the
// worker's own overhead: framing, pipes, process switch).

#include "BenchRun.h"
#include "FerrickSTT/ProcessResidentTransport.h"
#include "FerrickSTT/ResidentParakeetWire.h"

#include "voxworker/SherpaOnnxCApi.h"
#include "voxworker/TestModels.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstring>
#include <random>

using namespace ferrick;

namespace {

// One second only at the 16000 Hz that DirectRecognizer configures, so a change of rate there must
// change this count too. As a worker request these samples make a frame of 8 + 4 * 16000 = 64008
// bytes.
constexpr std::size_t frameSamples = 16000; // one second

// Noise between -0.5 and 0.5, filled on the first call and handed out by reference afterwards. The
// fixed seed repeats the samples from run to run, and both paths decode this one buffer, which the
// comparison of their texts relies on.
const std::vector<float> &audio()
{
    static const std::vector<float> samples = [] {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> amplitude(-0.5f, 0.5f);
        std::vector<float> result(frameSamples);
        for (float &sample : result)
            sample = amplitude(random);
        return result;
    }();
    return samples;
}

// The direct recogniser and the worker both load this folder; with different models their texts
// could differ and end the overhead benchmark with an error.
stt::ParakeetEngine::ModelFiles modelFiles()
{
    return stt::ParakeetEngine::ModelFiles::inDirectory(voxtest::testModelDir(QStringLiteral("good")));
}

/// The recogniser in this process, configured as the worker configures it.
class DirectRecognizer
{
public:
    DirectRecognizer()
    {
        const auto files = modelFiles();
        m_paths = {files.encoder.toStdString(), files.decoder.toStdString(), files.joiner.toStdString(),
                   files.tokens.toStdString()};
        sherpa::OfflineRecognizerConfig config;
        // Fields not set below must reach the C library as zero or null, not as whatever the stack
        // held.
        std::memset(&config, 0, sizeof config);
        config.feat_config.sample_rate = 16000;
        config.feat_config.feature_dim = 80;
        // The configuration only borrows these pointers. They lead into m_paths, a member, because
        // the temporaries from toStdString() are already gone; m_paths must stay unchanged until
        // the recogniser is created.
        config.model_config.transducer.encoder = m_paths[0].c_str();
        config.model_config.transducer.decoder = m_paths[1].c_str();
        config.model_config.transducer.joiner = m_paths[2].c_str();
        config.model_config.tokens = m_paths[3].c_str();
        config.model_config.num_threads = 1;
        config.model_config.provider = "cpu";
        config.model_config.model_type = "nemo_transducer";
        config.decoding_method = "greedy_search";
        m_recognizer = sherpa::SherpaOnnxCreateOfflineRecognizer(&config);
    }
    ~DirectRecognizer()
    {
        if (m_recognizer)
            sherpa::SherpaOnnxDestroyOfflineRecognizer(m_recognizer);
    }
    bool isValid() const { return m_recognizer != nullptr; }

    // Uses a fresh stream for each call, so no audio carries over between frames. There is no
    // check for a null recogniser here: callers ask isValid() first.
    std::string decode(const std::vector<float> &samples)
    {
        const sherpa::OfflineStream *stream = sherpa::SherpaOnnxCreateOfflineStream(m_recognizer);
        sherpa::SherpaOnnxAcceptWaveformOffline(stream, 16000, samples.data(), static_cast<int32_t>(samples.size()));
        sherpa::SherpaOnnxDecodeOfflineStream(m_recognizer, stream);
        const sherpa::OfflineRecognizerResult *result = sherpa::SherpaOnnxGetOfflineStreamResult(stream);
        // Copies the text while the result still owns it; the result is destroyed just below. A
        // missing result or text gives an empty string.
        std::string text = result && result->text ? result->text : "";
        if (result)
            sherpa::SherpaOnnxDestroyOfflineRecognizerResult(result);
        sherpa::SherpaOnnxDestroyOfflineStream(stream);
        return text;
    }

private:
    std::vector<std::string> m_paths;
    const sherpa::OfflineRecognizer *m_recognizer = nullptr;
};

/// A ready worker and the frame exchange the engine does.
class Worker
{
public:
    // Waits for the worker's first line before any frame is sent. A failed start, a read that
    // gives nothing or any line other than READY leaves m_ready false, and the benchmarks stop
    // there.
    Worker()
    {
        m_transport = stt::ProcessResidentTransport::start(voxtest::voxworkerPath(), modelFiles(), 1);
        m_ready = m_transport && m_transport->readLine(30) == QStringLiteral("READY");
    }
    ~Worker()
    {
        if (m_transport)
            m_transport->terminate();
    }
    bool isReady() const { return m_ready; }

    std::optional<QString> decode(const std::vector<float> &samples)
    {
        const std::uint32_t id = m_nextId++;
        if (!m_transport->write(stt::ResidentParakeetWire::request(id, samples)))
            return std::nullopt;
        const std::optional<QString> line = m_transport->readLine(30);
        // The tab is part of the match, so a reply "12\thello" is not taken as the answer to
        // request 1. For request 12 the text returned is "hello"; any later tab stays in it.
        if (!line || !line->startsWith(QString::number(id) + u'\t'))
            return std::nullopt;
        return line->mid(line->indexOf(u'\t') + 1);
    }

    /// VmRSS of the worker process, in bytes.
    double residentBytes() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_transport->processId()));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // The kernel gives the figure in kB: "VmRSS:   51200 kB" is cut to "51200 kB", then to
            // 51200, and times 1024 becomes 52428800 bytes, shown as 50 by the counters.
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024.0;
        }
        return 0;
    }

private:
    std::shared_ptr<stt::ProcessResidentTransport> m_transport;
    std::uint32_t m_nextId = 1;
    bool m_ready = false;
};

// An empty error text means the models are ready. On false the benchmark is already marked as
// skipped, and the caller must return without entering its loop.
bool prepare(benchmark::State &state)
{
    const QString error = voxtest::ensureTestModels();
    if (!error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return false;
    }
    return true;
}

void DirectCApi(benchmark::State &state)
{
    if (!prepare(state))
        return;
    DirectRecognizer recognizer;
    if (!recognizer.isValid()) {
        state.SkipWithError("the recognizer could not be created");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizer.decode(audio()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DirectCApi)->Unit(benchmark::kMicrosecond);

void ThroughVoxworker(benchmark::State &state)
{
    if (!prepare(state))
        return;
    Worker worker;
    if (!worker.isReady()) {
        state.SkipWithError("the worker did not start");
        return;
    }
    for (auto _ : state) {
        if (!worker.decode(audio())) {
            // Marking the error does not leave the loop by itself, hence the return right after
            // it.
            state.SkipWithError("the worker gave no answer");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    // Read while the worker is still running and after the timed loop, so the figure includes what
    // decoding made it keep.
    state.counters["worker_rss_MB"] = worker.residentBytes() / (1024.0 * 1024.0);
}
BENCHMARK(ThroughVoxworker)->Unit(benchmark::kMicrosecond);

/// Both paths on the same frame, alternately, so machine noise hits them alike;
/// the counters give the worker's overhead per frame and its resident memory.
void WorkerOverheadPerFrame(benchmark::State &state)
{
    if (!prepare(state))
        return;
    DirectRecognizer recognizer;
    Worker worker;
    if (!recognizer.isValid() || !worker.isReady()) {
        state.SkipWithError("the recognizer or the worker could not be started");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration direct {};
    Clock::duration viaWorker {};
    for (auto _ : state) {
        // The middle reading ends one path and starts the other, so no time falls between them.
        // The texts are compared after the last reading and add nothing to either total.
        const auto start = Clock::now();
        const std::string directText = recognizer.decode(audio());
        const auto middle = Clock::now();
        const std::optional<QString> workerText = worker.decode(audio());
        const auto end = Clock::now();
        direct += middle - start;
        viaWorker += end - middle;
        if (!workerText || workerText->toStdString() != directText) {
            state.SkipWithError("the worker and the C API disagree");
            return;
        }
    }
    const double frames = double(state.iterations());
    // Turns a total into a mean per frame: 0.5 s over 1000 frames gives 500 µs. With 500 for the
    // direct path and 620 through the worker, overhead_us is 120.
    const auto microseconds = [frames](Clock::duration total) {
        return std::chrono::duration<double, std::micro>(total).count() / frames;
    };
    state.counters["direct_us"] = microseconds(direct);
    state.counters["worker_us"] = microseconds(viaWorker);
    state.counters["overhead_us"] = microseconds(viaWorker) - microseconds(direct);
    state.counters["worker_rss_MB"] = worker.residentBytes() / (1024.0 * 1024.0);
}
BENCHMARK(WorkerOverheadPerFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return ferrick::bench::run(argc, argv);
}
