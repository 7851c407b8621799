#include "FerrickSTT/AudioFloatConverter.h"
#include "FerrickSTT/AudioInputDevices.h"
#include "FerrickSTT/MicCapturer.h"
#include "FerrickSTT/RecordingSpool.h"
#include "FerrickSTT/WavWriter.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/pulse/PulseAudioSourceDirectory.h"
#include "Platform/pulse/PulseMicAudioEngine.h"
#include "PrivatePulseServer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

using namespace ferrick::stt;
using ferrick::platform::PulseAudioSourceDirectory;
using ferrick::platform::PulseMicAudioEngine;
using ferrick::testsupport::PrivatePulseServer;

namespace {

using Clock = std::chrono::steady_clock;

// The reader's thread in miniature: delayed work runs when due, on the test's
// thread, while the test waits for a condition.
class TestTaskQueue
{
public:
    void post(int delayMs, std::function<void()> work)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back({Clock::now() + std::chrono::milliseconds(delayMs), std::move(work)});
        }
        m_wake.notify_all();
    }

    /// Runs due work until `done` holds or `seconds` pass; true when it holds.
    bool runUntil(const std::function<bool()> &done, double seconds)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        for (;;) {
            std::vector<std::function<void()>> due;
            {
                std::lock_guard lock(m_mutex);
                for (auto it = m_tasks.begin(); it != m_tasks.end();) {
                    if (it->first <= Clock::now()) {
                        due.push_back(std::move(it->second));
                        it = m_tasks.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            for (auto &work : due)
                work();
            if (done())
                return true;
            if (Clock::now() >= deadline)
                return false;
            // The condition is read from other threads' state: look again soon.
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::pair<Clock::time_point, std::function<void()>>> m_tasks;
};

// The best normalised correlation of `reference` against `recording`: the
// lag is found on 10 ms level envelopes, then refined sample by sample.
double bestCorrelation(const std::vector<float> &reference, const std::vector<float> &captured)
{
    // The recording may miss the first milliseconds of the playback: pad it by
    // a second on both sides so negative lags are searched too.
    std::vector<float> recording(16000, 0.0f);
    recording.insert(recording.end(), captured.begin(), captured.end());
    recording.insert(recording.end(), 16000, 0.0f);
    if (reference.empty() || recording.size() < reference.size())
        return 0;
    auto envelope = [](const std::vector<float> &s) {
        std::vector<double> e(s.size() / 160);
        for (std::size_t i = 0; i < e.size(); ++i) {
            double sum = 0;
            for (std::size_t j = 0; j < 160; ++j)
                sum += double(s[i * 160 + j]) * double(s[i * 160 + j]);
            e[i] = std::sqrt(sum / 160);
        }
        return e;
    };
    auto normalised = [](const float *a, const float *b, std::size_t n) {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i < n; ++i) {
            ab += double(a[i]) * double(b[i]);
            aa += double(a[i]) * double(a[i]);
            bb += double(b[i]) * double(b[i]);
        }
        return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
    };
    const auto er = envelope(reference);
    const auto ec = envelope(recording);
    std::size_t bestLag = 0;
    double bestScore = -1;
    for (std::size_t lag = 0; lag + er.size() <= ec.size(); ++lag) {
        double score = 0;
        for (std::size_t i = 0; i < er.size(); ++i)
            score += er[i] * ec[lag + i];
        if (score > bestScore) {
            bestScore = score;
            bestLag = lag;
        }
    }
    double best = 0;
    const std::ptrdiff_t centre = std::ptrdiff_t(bestLag * 160);
    for (std::ptrdiff_t shift = -320; shift <= 320; ++shift) {
        const std::ptrdiff_t at = centre + shift;
        if (at < 0 || std::size_t(at) + reference.size() > recording.size())
            continue;
        best = std::max(best, normalised(reference.data(), recording.data() + at, reference.size()));
    }
    return best;
}

class MicCapturerPulseTest : public testing::Test
{
protected:
    std::shared_ptr<MicCapturer> makeCapturer(const QString &server, PulseAudioSourceDirectory &directory,
                                              std::optional<QString> device)
    {
        MicCapturer::Dependencies d;
        d.deviceProvider = [device] { return device; };
        d.makeEngine = [server] { return std::make_unique<PulseMicAudioEngine>(server); };
        d.scheduleWatchdog = [this](int ms, std::function<void()> work) { queue.post(ms, std::move(work)); };
        d.nominalRate = [&directory](const QString &id) { return AudioInputDevices::nominalSampleRate(directory, id); };
        d.systemDefaultInput = [&directory] { return AudioInputDevices::defaultInputDeviceID(directory); };
        return std::make_shared<MicCapturer>(STTRecordingPolicy{}, std::move(d));
    }

    std::shared_ptr<RecordingSpool> makeSpool()
    {
        return std::make_shared<RecordingSpool>(dir.path() + "/Unfinished dictations",
                                                [] { return double(::time(nullptr)); },
                                                std::make_shared<ferrick::platform::PosixExtendedAttributes>());
    }

    QTemporaryDir dir;
    TestTaskQueue queue;
};

} // namespace

TEST_F(MicCapturerPulseTest, ListsSourcesWithoutMonitors)
{
    PrivatePulseServer pulse;
    ONDREL_REQUIRE_PULSE(pulse);
    PulseAudioSourceDirectory directory(pulse.server());
    pulse.pactl({"set-default-source", "mic"});
    const auto devices = AudioInputDevices::all(directory);
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].id, "mic");
    EXPECT_TRUE(devices[0].isSystemDefault);
    EXPECT_GT(AudioInputDevices::nominalSampleRate(directory, "mic"), 0);
}

TEST_F(MicCapturerPulseTest, CapturesKnownSpeechIntoTheSpool)
{
    PrivatePulseServer pulse;
    ONDREL_REQUIRE_PULSE(pulse);
    const QString speech = dir.path() + "/hello.wav";
    if (!ferrick::testsupport::speakToWav("hello world, this is a dictation test", speech))
        GTEST_SKIP() << "espeak-ng is not installed";
    const std::vector<float> reference = AudioFloatConverter::floatsFromWav(speech);
    ASSERT_GT(reference.size(), 16000u);

    PulseAudioSourceDirectory directory(pulse.server());
    auto spool = makeSpool();
    auto recording = spool->begin();
    ASSERT_TRUE(recording);
    auto capturer = makeCapturer(pulse.server(), directory, QString("mic"));
    capturer->setSpool(recording);
    capturer->start();
    const double rate = capturer->engine()->format().sampleRate;
    ASSERT_TRUE(pulse.play(speech));
    const auto wanted = std::int64_t((double(reference.size()) / 16000.0 + 0.3) * rate);
    ASSERT_TRUE(queue.runUntil([&] { return capturer->capturedFrames() >= wanted; }, 30));
    const std::vector<float> captured = capturer->stopAndDrainFloats();
    capturer->setSpool(nullptr);
    recording->finish(SpoolDisposition::Keep);

    const auto kept = spool->pending();
    ASSERT_EQ(kept.size(), 1);
    const std::vector<float> spooled = AudioFloatConverter::floatsFromWav(kept[0].path);
    EXPECT_NEAR(double(spooled.size()), double(captured.size()), 64);
    if (qEnvironmentVariableIsSet("ONDREL_KEEP_CAPTURE"))
        WavWriter::write16kMonoWav(captured, qEnvironmentVariable("ONDREL_KEEP_CAPTURE"));
    EXPECT_GT(bestCorrelation(reference, captured), 0.8);
    EXPECT_GT(bestCorrelation(reference, spooled), 0.8);
}

TEST_F(MicCapturerPulseTest, AnUnpluggedSourceEndsTheRecordingKeepingWhatWasCaptured)
{
    PrivatePulseServer pulse;
    ONDREL_REQUIRE_PULSE(pulse);
    const QString speech = dir.path() + "/long.wav";
    if (!ferrick::testsupport::speakToWav("this sentence keeps playing while the microphone is pulled out of the "
                                      "computer, and the recording must keep what it heard until then",
                                      speech))
        GTEST_SKIP() << "espeak-ng is not installed";

    PulseAudioSourceDirectory directory(pulse.server());
    auto spool = makeSpool();
    auto recording = spool->begin();
    ASSERT_TRUE(recording);
    auto capturer = makeCapturer(pulse.server(), directory, QString("mic"));
    int lost = 0;
    capturer->setOnInputLost([&] { ++lost; });
    capturer->setSpool(recording);
    capturer->start();
    const double rate = capturer->engine()->format().sampleRate;

    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", pulse.server());
    player.setProcessEnvironment(env);
    player.start("paplay", {"--device=spk", speech});
    ASSERT_TRUE(queue.runUntil([&] { return capturer->capturedFrames() >= std::int64_t(rate); }, 30));

    const int module = pulse.moduleIndex("module-virtual-source");
    ASSERT_GE(module, 0);
    bool ok = false;
    pulse.pactl({"unload-module", QString::number(module)}, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(queue.runUntil([&] { return lost == 1; }, 30));
    EXPECT_FALSE(capturer->engine()->isRunning());
    // The stream was not moved to another source: nothing more arrives.
    const std::int64_t framesAtLoss = capturer->capturedFrames();

    const std::vector<float> captured = capturer->stopAndDrainFloats();
    capturer->setSpool(nullptr);
    recording->finish(SpoolDisposition::Keep);
    EXPECT_EQ(capturer->capturedFrames(), framesAtLoss);
    EXPECT_GE(double(captured.size()), 16000 * 0.95);
    const auto kept = spool->pending();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_GE(kept[0].seconds, 0.95);
    player.kill();
    player.waitForFinished(30000);
}

// With no input device the server's default source is the speakers' monitor:
// the system input must not open it (dictation would take down what plays),
// and an explicit choice that is gone falls back to nothing either.
TEST_F(MicCapturerPulseTest, WithOnlyAMonitorNothingIsOpenedAndNoMicrophoneIsSaid)
{
    PrivatePulseServer pulse;
    ONDREL_REQUIRE_PULSE(pulse);
    const int module = pulse.moduleIndex("module-virtual-source");
    ASSERT_GE(module, 0);
    bool ok = false;
    pulse.pactl({"unload-module", QString::number(module)}, &ok);
    ASSERT_TRUE(ok);
    PulseAudioSourceDirectory directory(pulse.server());
    ASSERT_TRUE(directory.defaultSource());
    ASSERT_TRUE(directory.defaultSource()->endsWith(".monitor")) << directory.defaultSource()->toStdString();
    EXPECT_TRUE(AudioInputDevices::all(directory).isEmpty());
    EXPECT_EQ(AudioInputDevices::defaultInputDeviceID(directory), std::nullopt);

    for (const std::optional<QString> &chosen : {std::optional<QString>(), std::optional<QString>("mic")}) {
        SCOPED_TRACE(chosen.value_or("system input").toStdString());
        auto capturer = makeCapturer(pulse.server(), directory, chosen);
        try {
            capturer->start();
            ADD_FAILURE() << "recording opened " << capturer->engine()->currentDevice().toStdString();
            (void)capturer->stopAndDrainFloats();
        } catch (const MicCapturer::StartFailure &failure) {
            EXPECT_EQ(failure.kind, MicCapturer::StartFailure::Kind::NoMicrophone);
        }
        EXPECT_FALSE(capturer->engine()->isRunning());
    }
}
