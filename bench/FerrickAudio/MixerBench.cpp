// The mixer's work against a private sound server with 40 playing streams: a
// refresh of the playing applications, its listing (made on the reading
// worker in the application, here at once) and taking it (goal under 10 ms),
// and a volume change of a row of three processes that all have lanes (goal
// under 0.2 ms; the server work runs on the lane queue).
#include "BenchRun.h"
#include "FerrickAudio/MixerController.h"
#include "FerrickAudio/PerAppMixer.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/pulse/PulseSoundServer.h"
#include "Platform/xdg/XdgApplicationDirectory.h"

#include "PrivatePulseServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

using namespace ferrick;

namespace {

constexpr int streamCount = 40;

/// Reads at once and takes the answer at once: a refresh costs here what it costs in all.
class AtOnce final : public audio::LaneExecutor
{
public:
    void run(std::function<bool()> work, std::function<void(bool)> completion) override
    {
        const bool result = work();
        if (completion)
            completion(result);
    }
};

struct Fixture {
    testsupport::PrivatePulseServer pulse;
    std::vector<std::unique_ptr<QProcess>> players;
    std::shared_ptr<platform::PulseSoundServer> server;
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    platform::XdgApplicationDirectory applications;
    std::unique_ptr<audio::SerialLaneExecutor> executor;
    AtOnce reads;
    std::unique_ptr<audio::CombineSinkHAL> hal;
    std::unique_ptr<audio::PerAppMixer> mixer;
    std::unique_ptr<audio::SoundServerAppEnumerator> enumerator;
    std::unique_ptr<audio::SoundServerProcessListObserver> observer;
    std::unique_ptr<audio::MixerController> controller;

    /// Why the fixture could not be set up; empty once it is.
    std::string failure;

    bool start()
    {
        if (!pulse.isRunning()) {
            failure = "no private sound server: " + pulse.failure().toStdString();
            return false;
        }
        server = std::make_shared<platform::PulseSoundServer>(pulse.server(), 0.5);
        // One player at a time, each until the server lists its stream: the
        // server accepts connections from a listen queue of only five, so a
        // burst of forty clients connecting at once while it is busy has the
        // surplus refused, and those players end at once.
        for (int i = 0; i < streamCount; ++i) {
            if (!startPlayer(i))
                return false;
        }
        executor = std::make_unique<audio::SerialLaneExecutor>(queue);
        executor = std::make_unique<audio::SerialLaneExecutor>(queue);
        hal = std::make_unique<audio::CombineSinkHAL>(server, [] { return quint64(QDateTime::currentMSecsSinceEpoch()); });
        mixer = std::make_unique<audio::PerAppMixer>(audio::PerAppMixer::Inputs{
            server, queue, *executor, *hal, std::make_shared<audio::HeldStreamLedger>(QString()),
            platform::processStartTime});
        enumerator = std::make_unique<audio::SoundServerAppEnumerator>(audio::SoundServerAppEnumerator::Inputs{
            server, &applications, platform::processStartTime, audio::parentProcess});
        observer = std::make_unique<audio::SoundServerProcessListObserver>(server, queue, reads);
        controller = std::make_unique<audio::MixerController>(*enumerator, *mixer, *observer, reads);
        return true;
    }

    /// Starts player `i` and waits until the server lists its stream; false,
    /// with the reason in `failure`, when it ended or did not come up.
    bool startPlayer(int i)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(pulse.clientEnvironment());
        p->start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--raw"),
                                           QStringLiteral("--client-name=player%1").arg(i),
                                           QStringLiteral("/dev/zero")});
        QProcess &player = *p;
        players.push_back(std::move(p));
        if (!player.waitForStarted()) {
            failure = QStringLiteral("player %1 did not start: %2").arg(i).arg(player.errorString()).toStdString();
            return false;
        }
        const qint64 pid = player.processId();
        const auto listed = [&] {
            const auto streams = server->streams().value_or(QList<platform::SoundStream>{});
            return std::any_of(streams.begin(), streams.end(),
                               [pid](const platform::SoundStream &s) { return s.pid == pid; });
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!listed()) {
            // Waiting on the player itself paces the polling and notices at
            // once a player that ended (its own error on standard error).
            if (player.waitForFinished(20)) {
                failure = QStringLiteral("player %1 ended with exit code %2: %3")
                              .arg(i)
                              .arg(player.exitCode())
                              .arg(QString::fromLocal8Bit(player.readAllStandardError()).trimmed())
                              .toStdString();
                return false;
            }
            if (std::chrono::steady_clock::now() > until) {
                failure = QStringLiteral("player %1's stream did not appear on the server").arg(i).toStdString();
                return false;
            }
        }
        return true;
    }

    ~Fixture()
    {
        if (mixer)
            mixer->stopAll();
        executor.reset();
        for (auto &p : players) {
            p->kill();
            p->waitForFinished();
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    static const bool started = [] {
        const bool ok = f.start();
        if (!ok)
            qWarning("%s", f.failure.c_str());
        return ok;
    }();
    (void)started;
    return f;
}

void BM_RefreshOf40Streams(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.controller) {
        state.SkipWithError(f.failure.c_str());
        return;
    }
    double now = 0;
    for (auto _ : state)
        f.controller->refresh(now += 1);
    state.counters["apps"] = double(f.controller->runningApps().size());
}
BENCHMARK(BM_RefreshOf40Streams)->Unit(benchmark::kMillisecond);

void BM_GroupVolumeChange(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.controller) {
        state.SkipWithError(f.failure.c_str());
        return;
    }
    f.controller->refresh(0);
    QStringList group;
    for (int i = 0; i < 3 && i < f.controller->runningApps().size(); ++i)
        group << f.controller->runningApps()[i].pidKey;
    for (const QString &pid : group)
        f.controller->setVolume(0.5f, pid);
    float volume = 0.5f;
    for (auto _ : state) {
        volume = volume > 0.4f ? 0.3f : 0.6f;
        for (const QString &pid : group)
            f.controller->setVolume(volume, pid);
    }
    state.counters["members"] = double(group.size());
}
BENCHMARK(BM_GroupVolumeChange)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return ferrick::bench::run(argc, argv);
}
