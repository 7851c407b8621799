// One recording through the resident Whisper server against one run of
// whisper-cli, on the same WAV and the same generated model; the ratio is
// reported as a counter of the resident case.

#include "BenchRun.h"
#include "FerrickSTT/OneShotRunner.h"
#include "FerrickSTT/ParakeetSlicing.h"
#include "FerrickSTT/ProcessWhisperServer.h"
#include "FerrickSTT/WhisperOneShot.h"

#include "FerrickSTT/WhisperTestModel.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>

using namespace ferrick;
using namespace ferrick::stt;

namespace {

// Times the same transcription two ways: a new whisper-cli process per iteration, and requests to
// a whisper-server process that stays up for the whole case. Both cases take their bytes from one
// generator, and each keeps its own steady_clock total beside the benchmark's timing. The first
// case leaves its mean in a file-level variable that the second divides by, so the registration
// order at the bottom matters.
QByteArray recording()
{
    return ParakeetSlicing::canonicalHeader(16000) + QByteArray(32000, '\x11');
}

// Mean seconds per whisper-cli run. Stays 0 when that case is filtered out or skipped before its
// loop, which the resident case reads as "nothing to compare with".
double oneShotSeconds = 0;

void oneShotWhisperCli(benchmark::State &state)
{
    if (!whispertest::ensureModel().isEmpty() || !QFile::exists(whispertest::whisperCliPath())) {
        state.SkipWithError("whisper-cli or the model is missing");
        return;
    }
    QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("a.wav"));
    double total = 0;
    for (auto _ : state) {
        QFile file(wav);
        file.open(QIODevice::WriteOnly);
        file.write(recording());
        file.close();
        // Started after the WAV is written, so the file work stays out of the mean, though the
        // benchmark's own time per iteration includes it.
        const auto started = std::chrono::steady_clock::now();
        OneShotRun run;
        run.binary = whispertest::whisperCliPath();
        run.arguments = whisperCliArguments(whispertest::modelPath(), wav, STTLanguage::automatic(), false, std::nullopt);
        run.deadlineSeconds = 300;
        run.engineName = QStringLiteral("whisper-cli");
        run.captureStderr = true;
        const auto result = runOneShot(run);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!result.outcome.isTranscript())
            state.SkipWithError("whisper-cli gave no transcript");
    }
    oneShotSeconds = total / static_cast<double>(state.iterations());
}

void residentWhisperServer(benchmark::State &state)
{
    if (!whispertest::ensureModel().isEmpty() || !QFile::exists(whispertest::whisperServerPath())) {
        state.SkipWithError("whisper-server or the model is missing");
        return;
    }
    auto server = ProcessWhisperServer::start(whispertest::whisperServerPath(), whispertest::modelPath(), 4);
    if (!server || !server->waitUntilReady(300)) {
        state.SkipWithError("whisper-server did not become ready");
        return;
    }
    const QByteArray wav = recording();
    // Sent before the loop, so its cost enters neither total nor the reported time.
    server->infer(wav, QStringLiteral("auto"), std::nullopt, 300); // the model's first use
    double total = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const auto reply = server->infer(wav, QStringLiteral("auto"), std::nullopt, 300);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!std::holds_alternative<WhisperServerReply::Answer>(reply.value))
            state.SkipWithError("whisper-server gave no answer");
    }
    const double resident = total / static_cast<double>(state.iterations());
    // With a one-shot mean of 6 s and a resident mean of 2 s the counter reads 3. Without a
    // one-shot mean it is left out.
    if (oneShotSeconds > 0 && resident > 0)
        state.counters["one-shot/resident"] = oneShotSeconds / resident;
    server->terminate();
}

// Real time, because the transcription runs in a child process whose work this process's CPU time
// would miss.
BENCHMARK(oneShotWhisperCli)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(residentWhisperServer)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return ferrick::bench::run(argc, argv);
}
