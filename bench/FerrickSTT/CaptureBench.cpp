// Dictation capture costs: CPU spent per second of captured audio on the way to
// the spool (copy on the audio thread, conversion and writes on the spool
// writer), and file decoding with resampling as a multiple of real time.
#include "BenchRun.h"
#include "FerrickSTT/AudioFileDecoder.h"
#include "FerrickSTT/MicCapturer.h"
#include "FerrickSTT/RecordingSpool.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/fake/FakeMicAudioEngine.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

using namespace ferrick::stt;
using namespace ferrick::platform;

namespace {

// Counts every thread of the process, so work done on the spool writer's thread is included as
// well as that of the calling thread.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// 48 kHz stereo in 20 ms slices, as a typical microphone delivers it.
void CaptureToSpool(benchmark::State &state)
{
    const int seconds = int(state.range(0));
    QTemporaryDir dir;
    auto world = std::make_shared<FakeMicWorld>();
    world->sources = {{"mic", {48000, 2}}};
    world->defaultInput = "mic";
    // 960 frames at 48 kHz are 20 ms; with two interleaved channels that makes 1,920 samples.
    AudioPcmBuffer slice{48000, 2, std::vector<float>(960 * 2)};
    // Both channels carry the same sine with a peak of 0.3, so the slices are not silence.
    for (int i = 0; i < 960; ++i)
        slice.samples[std::size_t(2 * i)] = slice.samples[std::size_t(2 * i + 1)] = float(0.3 * std::sin(i * 0.05));
    double cpu = 0;
    for (auto _ : state) {
        auto spool = std::make_shared<RecordingSpool>(dir.path(), [] { return 2e9; },
                                                      std::make_shared<PosixExtendedAttributes>());
        MicCapturer::Dependencies d;
        d.deviceProvider = [] { return std::optional<QString>(); };
        d.makeEngine = [world] { return std::make_unique<FakeMicAudioEngine>(world); };
        // Drops the callback, so no watchdog fires during the run.
        d.scheduleWatchdog = [](int, std::function<void()>) {};
        d.nominalRate = [](const QString &) { return 48000.0; };
        d.systemDefaultInput = [] { return std::optional<QString>("mic"); };
        auto capturer = std::make_shared<MicCapturer>(STTRecordingPolicy{}, std::move(d));
        auto recording = spool->begin();
        // The recording is attached before start(), so it is in place for the first slice.
        capturer->setSpool(recording);
        capturer->start();
        // The cast holds only because makeEngine above makes nothing but fake engines.
        auto *engine = static_cast<FakeMicAudioEngine *>(capturer->engine());
        const double before = processCpuSeconds();
        // Fifty slices make one second, so 60 s are 3,000 slices. They are delivered back to back,
        // without waiting for real time.
        for (int i = 0; i < seconds * 50; ++i)
            engine->deliver(slice);
        // Draining and detaching the spool stay inside the CPU span, so work still pending after
        // the last slice is counted too.
        benchmark::DoNotOptimize(capturer->stopAndDrainFloats());
        capturer->setSpool(nullptr);
        cpu += processCpuSeconds() - before;
        // Deletes the recording after the CPU span has ended; the wall time of the iteration still
        // includes it.
        recording->finish(SpoolDisposition::Delete);
    }
    // For example, 1.2 s of CPU in one iteration of 60 s gives 20 ms per second of audio.
    state.counters["cpu_ms_per_audio_second"] = cpu * 1000 / (double(seconds) * double(state.iterations()));
}
BENCHMARK(CaptureToSpool)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

void DecodeAndResample(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = dir.path() + "/speech.m4a";
    QProcess ffmpeg;
    // Ten minutes of stereo AAC at 44.1 kHz, so decoding to 16 kHz mono has to both resample and
    // mix down.
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                            "sine=frequency=300:sample_rate=44100:duration=600", "-ac", "2", "-c:a", "aac", source});
    // Also false when ffmpeg is not installed, so the benchmark is then skipped with an error.
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        state.SkipWithError("ffmpeg could not make the test file");
        return;
    }
    double audio = 0;
    for (auto _ : state) {
        const auto result = AudioFileDecoder::decodeTo16kMonoWav(source, 0, {}, {}, dir.path());
        const auto *decoded = std::get_if<AudioFileDecoder::Decoded>(&result);
        if (!decoded) {
            state.SkipWithError("decoding failed");
            return;
        }
        // The output has 16,000 frames a second: 9,600,000 frames add 600 s.
        audio += double(decoded->frameCount) / 16000;
        // Each pass leaves a WAV file in the folder, removed here so that they do not pile up.
        QFile::remove(decoded->wavPath);
    }
    // The library divides a rate by the elapsed time, here wall time: three passes are 1,800 s of
    // audio, and done in 9 s they give 200.
    state.counters["times_real_time"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
}
BENCHMARK(DecodeAndResample)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return ferrick::bench::run(argc, argv);
}
