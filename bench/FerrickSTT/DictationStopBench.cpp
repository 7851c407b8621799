// Stop → text of one dictation through the reader (whole-recording path with
// the real whisper-cli and the generated model), against the decode alone on
// the same samples. The reader adds its hand-offs (drain, spool detach, the
// recognition queue and the main-queue hop); "overhead_ms" is what it adds on
// top of the decode. This path has no fixed waits of its own.

#include "BenchRun.h"
#include "FerrickSTT/FakeAudioCapturer.h"
#include "FerrickSTT/RealTimeMainQueue.h"
#include "FerrickSTT/WhisperTestModel.h"
#include "FerrickSTT/WhisperSTTReader.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>

using namespace ferrick;
using namespace ferrick::stt;

namespace {

std::vector<float> speech(double seconds)
{
    std::vector<float> frames(std::size_t(seconds * 16000));
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = float(0.3 * std::sin(2 * M_PI * 220 * double(i) / 16000));
    return frames;
}

bool ready(benchmark::State &state)
{
    if (!whispertest::ensureModel().isEmpty() || !QFile::exists(whispertest::whisperCliPath())) {
        state.SkipWithError("whisper-cli or the model is missing");
        return false;
    }
    return true;
}

double secondsSince(std::chrono::steady_clock::time_point started)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Each iteration decodes the samples alone, then runs a dictation of the same
// samples through the reader, so both see the same machine load.
void stopToText(benchmark::State &state)
{
    if (!ready(state))
        return;
    QTemporaryDir folder;
    auto capturer = std::make_shared<fakes::FakeAudioCapturer>();
    fakes::RealTimeMainQueue queue;
    WhisperSTTReader::Dependencies d;
    d.modelProvider = [] {
        return ModelResolution {ModelResolution::Ready {ResolvedTranscriptionModel::whisper(whispertest::modelPath())}};
    };
    d.binaries.whisper = whispertest::whisperCliPath();
    d.capturer = capturer;
    d.mainQueue = &queue;
    d.temporaryDirectory = folder.path();
    // Times the recognition inside the dictation, to split the overhead into
    // the hand-off before it and the hop back after it.
    std::chrono::steady_clock::time_point runStarted;
    std::chrono::steady_clock::time_point runEnded;
    d.oneShotRun = [&](const WholeRecordingJob &job) {
        runStarted = std::chrono::steady_clock::now();
        auto outcome = WhisperSTTReader::recognizeWholeRecording(job);
        runEnded = std::chrono::steady_clock::now();
        return outcome;
    };
    auto reader = WhisperSTTReader::create(std::move(d));
    const std::vector<float> samples = speech(3);
    double decodeTotal = 0;
    double stopTotal = 0;
    double beforeTotal = 0;
    double afterTotal = 0;
    for (auto _ : state) {
        WholeRecordingJob job {whispertest::whisperCliPath(),
                               ResolvedTranscriptionModel::whisper(whispertest::modelPath()),
                               samples, STTLanguage::automatic(), STTRecordingPolicy {}, std::nullopt, false,
                               nullptr, {}, folder.path()};
        auto started = std::chrono::steady_clock::now();
        if (!WhisperSTTReader::recognizeWholeRecording(job).isTranscript())
            state.SkipWithError("no transcript from the decode");
        decodeTotal += secondsSince(started);

        reader->startCapture();
        capturer->hear(samples);
        std::optional<DictationStopOutcome> outcome;
        std::chrono::steady_clock::time_point delivered;
        started = std::chrono::steady_clock::now();
        reader->stopCapture([&](DictationStopOutcome o) {
            delivered = std::chrono::steady_clock::now();
            outcome = o;
        });
        queue.runUntil([&] { return outcome.has_value(); }, 120);
        stopTotal += std::chrono::duration<double>(delivered - started).count();
        beforeTotal += std::chrono::duration<double>(runStarted - started).count();
        afterTotal += std::chrono::duration<double>(delivered - runEnded).count();
        if (!outcome || !outcome->isTranscript())
            state.SkipWithError("no transcript from the dictation");
    }
    const double n = double(state.iterations());
    state.counters["decode_ms"] = decodeTotal / n * 1000;
    state.counters["stop_to_text_ms"] = stopTotal / n * 1000;
    state.counters["overhead_ms"] = (stopTotal - decodeTotal) / n * 1000;
    state.counters["handoff_before_ms"] = beforeTotal / n * 1000;
    state.counters["hop_after_ms"] = afterTotal / n * 1000;
}

} // namespace

BENCHMARK(stopToText)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
int main(int argc, char **argv)
{
    return ferrick::bench::run(argc, argv);
}
