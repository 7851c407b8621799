// One merged Codex latest() over 5,000 rollout files in dated folders, and one
// Claude transcript latest() over a 200 MB transcript. Both are polled every
// 2 s on the main thread; the goal is at most 20 ms each.
#include "BenchRun.h"
#include "FerrickLimits/ClaudeUsageReader.h"
#include "FerrickLimits/CodexAppServerSnapshotStore.h"
#include "FerrickLimits/CodexLimitsAssembly.h"
#include "FerrickLimits/LimitsRoots.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

using namespace ferrick::limits;

namespace {

constexpr int rolloutFiles = 5000;
// 200 MiB, that is 209,715,200 bytes.
constexpr qint64 transcriptBytes = 200LL * 1024 * 1024;

double wallNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Sets the access and the modification time alike, in whole seconds; the fraction of the given
// time is dropped.
void setModified(const QString &file, double at)
{
    timespec times[2];
    times[0].tv_sec = time_t(at);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0);
}

/// A home folder with the sessions tree and the transcript, made once.
struct Home {
    // The folder and all files in it are removed when the Home is destroyed.
    QTemporaryDir dir;
    ferrick::platform::MemoryDefaultsStore defaults;

    Home()
    {
        const QString sessions = dir.filePath(QStringLiteral(".codex/sessions"));
        QByteArray rollout;
        // Forty lines without limits come first, so the one line with rate_limits is the last of
        // each file.
        for (int i = 0; i < 40; ++i)
            rollout += R"({"timestamp":"2026-01-01T00:00:00Z","type":"response_item","payload":{"type":"message","content":"text of the session"}})" "\n";
        rollout += R"({"type":"event_msg","rate_limits":{"primary":{"used_percent":12.5,"window_minutes":300,"resets_at":1700000000},"secondary":{"used_percent":40,"window_minutes":10080,"resets_at":1700500000}}})" "\n";
        const double now = wallNow();
        for (int i = 0; i < rolloutFiles; ++i) {
            const int day = i / 20; // 20 sessions a day, 250 days
            // Months of 28 days keep every folder a valid date, and no two days share one. Day 30
            // gives 2025/02/03, and the last, day 249, gives 2025/09/26.
            const QString folder = QStringLiteral("%1/%2/%3/%4")
                                       .arg(sessions)
                                       .arg(2025 + day / 365)
                                       .arg(1 + (day / 28) % 12, 2, 10, QLatin1Char('0'))
                                       .arg(1 + day % 28, 2, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            // The time in the name is the same for all files; the number at the end keeps the
            // names apart.
            const QString file = QStringLiteral("%1/rollout-2026-01-01T00-00-00-%2.jsonl").arg(folder).arg(i);
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            out.write(rollout);
            out.close();
            // Set after close(), since a later flush would move the time again. The files are 10 s
            // apart: the first is 50,000 s old, the last 10 s, so the newest file also lies in the
            // newest dated folder.
            setModified(file, now - 10 * (rolloutFiles - i));
        }

        const QString projects = dir.filePath(QStringLiteral(".claude/projects/-home-user-work"));
        QDir().mkpath(projects);
        QFile transcript(projects + QStringLiteral("/session.jsonl"));
        transcript.open(QIODevice::WriteOnly);
        QByteArray block;
        // The block ends with a whole line, just past 4 MiB, so repeating it never cuts a JSON
        // line in two.
        while (block.size() < 4 * 1024 * 1024)
            block += R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"a reply"}],"usage":{"input_tokens":10,"output_tokens":200,"cache_creation_input_tokens":0,"cache_read_input_tokens":5000}}})" "\n";
        // Whole blocks are written until the size is reached, which takes 50 of them and ends
        // slightly above 200 MiB.
        for (qint64 written = 0; written < transcriptBytes; written += block.size())
            transcript.write(block);
        transcript.close();

        // The live switch on, with a fresh snapshot so that no session is due:
        // what is measured is the poll itself.
        defaults.setValue(CodexAppServerLimitsSource::enabledDefaultsKey, true);
        CodexAppServerSnapshotStore(storePath()).save({CodexLimitsWindow{1, 300, 1}, std::nullopt, now});
    }

    // Used by the constructor and by the Codex benchmark, so the snapshot saved there is at the
    // path the reader is given.
    QString storePath() const { return LimitsRoots::codexSnapshotFile(dir.filePath(QStringLiteral("data"))); }
};

// Built on the first call and shared by both benchmarks, since making the files is far too slow to
// repeat.
Home &home()
{
    static Home instance;
    return instance;
}

void MergedCodexLatest(benchmark::State &state)
{
    CodexLimitsAssembly::Environment environment = CodexLimitsAssembly::Environment::fromProcess();
    // Points the reader at the made home instead of the home of whoever runs the benchmark.
    environment.home = home().dir.path();
    environment.path = QString();
    // Made once outside the loop, so the timing covers repeated latest() calls on one reader, as
    // in polling, and not its construction.
    auto reader = CodexLimitsAssembly::live(std::nullopt, home().storePath(), home().defaults, environment);
    for (auto _ : state) {
        const CodexLimitsState reading = reader->latest();
        // An answer without a snapshot is reported as an error, so that a quick empty reading does
        // not pass for a good time.
        if (!availableSnapshot<CodexLimitsSnapshot>(reading))
            state.SkipWithError("no reading");
        benchmark::DoNotOptimize(reading);
    }
}
BENCHMARK(MergedCodexLatest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ClaudeTranscriptLatest(benchmark::State &state)
{
    // Runs with the reader's own default tail size, so a change of that default shows up in this
    // result.
    ClaudeUsageReader reader(home().dir.filePath(QStringLiteral(".claude/projects")), std::make_shared<LiveLimitsTailReader>(),
                             ClaudeUsageReader::defaultTailBytes);
    for (auto _ : state) {
        const ClaudeUsageState reading = reader.latest();
        if (!availableSnapshot<ClaudeUsageSnapshot>(reading))
            state.SkipWithError("no reading");
        benchmark::DoNotOptimize(reading);
    }
}
BENCHMARK(ClaudeTranscriptLatest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Makes the files before the run starts; otherwise the first benchmark to call home() would do
    // it.
    home();
    return ferrick::bench::run(argc, argv);
}
