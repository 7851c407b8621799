// The mixer's work against a private sound server with 40 playing streams: a
// refresh of the playing applications, its listing (made on the reading
// worker in the application, here at once) and taking it (goal under 10 ms),
// and a volume change of a row of three processes that all have lanes (goal
// under 0.2 ms; the server work runs on the lane queue).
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

#include <chrono>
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

    bool start()
    {
        if (!pulse.isRunning()) {
            qWarning("no private sound server: %s", qPrintable(pulse.failure()));
            return false;
        }
        for (int i = 0; i < streamCount; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(pulse.clientEnvironment());
            p->start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--raw"),
                                               QStringLiteral("--client-name=player%1").arg(i),
                                               QStringLiteral("/dev/zero")});
            players.push_back(std::move(p));
        }
        server = std::make_shared<platform::PulseSoundServer>(pulse.server(), 0.5);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (server->streams().value_or(QList<platform::SoundStream>{}).size() < streamCount) {
            if (std::chrono::steady_clock::now() > until) {
                qWarning("the players did not come up");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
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
    static const bool started = f.start();
    (void)started;
    return f;
}

void BM_RefreshOf40Streams(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.controller) {
        state.SkipWithError("no private sound server");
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
        state.SkipWithError("no private sound server");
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
