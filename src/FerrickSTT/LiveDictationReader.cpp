#include "FerrickSTT/LiveDictationReader.h"

#include "FerrickSTT/AudioInputDevices.h"
#include "FerrickSTT/MicCapturer.h"
#include "FerrickSTT/RecordingSpool.h"
#include "FerrickSTT/STTBinaries.h"
#include "FerrickSTT/WhisperSTTReader.h"
#include "Platform/MainQueue.h"
#include "Platform/SerialQueue.h"
#include "Platform/dbus/LogindSleepWakeMonitor.h"
#include "Platform/posix/PsiMemoryPressureMonitor.h"
#include "Platform/pulse/PulseAudioSourceDirectory.h"
#include "Platform/pulse/PulseMicAudioEngine.h"

#include <mutex>

namespace ferrick::stt {

namespace {

/// The person's input choice as read on the main thread when work was last
/// handed to the microphone's queue: the settings belong to the main thread,
/// the queue opens the device.
class InputChoiceSnapshot
{
public:
    void set(DictationInputChoice choice)
    {
        std::lock_guard guard(m_lock);
        m_choice = std::move(choice);
    }
    DictationInputChoice get() const
    {
        std::lock_guard guard(m_lock);
        return m_choice;
    }

private:
    mutable std::mutex m_lock;
    DictationInputChoice m_choice = DictationInputChoice::automatic();
};

} // namespace

LiveDictationReader::LiveDictationReader(Inputs inputs)
    : m_sources(std::make_unique<platform::PulseAudioSourceDirectory>())
    , m_capture(std::make_shared<platform::SerialQueue>(QStringLiteral("app.ferrick.mic")))
    , m_pressure(std::make_unique<platform::PsiMemoryPressureMonitor>(*inputs.mainQueue))
    , m_wake(std::make_unique<platform::LogindSleepWakeMonitor>())
{
    platform::MainQueue *queue = inputs.mainQueue;
    platform::AudioSourceDirectory *sources = m_sources.get();

    auto choice = std::make_shared<InputChoiceSnapshot>();
    // On the main thread, before each piece of work goes to the microphone's queue.
    const auto readChoice = [choice, read = inputs.inputChoice] {
        if (read)
            choice->set(read());
    };

    MicCapturer::Dependencies capture;
    capture.deviceProvider = [sources, choice]() -> std::optional<QString> {
        const DictationInputChoice chosen = choice->get();
        return AudioInputDevices::deviceToOpen(chosen, AudioInputDevices::all(*sources),
                                               [sources](const QString &uid) {
                                                   return AudioInputDevices::deviceID(*sources, uid);
                                               });
    };
    capture.makeEngine = [] { return std::make_unique<platform::PulseMicAudioEngine>(); };
    // The capturer's own checks (a silent start's retry, a lost input) run on
    // its thread, in order with its starts and stops.
    const std::weak_ptr<platform::SerialQueue> onCapture = m_capture;
    capture.scheduleWatchdog = [queue, onCapture, readChoice](int delayMs, std::function<void()> work) {
        queue->postAfter(delayMs / 1000.0, [onCapture, readChoice, work = std::move(work)]() mutable {
            readChoice();
            if (auto capture = onCapture.lock())
                capture->async(std::move(work));
        });
    };
    capture.nominalRate = [sources](const QString &id) { return AudioInputDevices::nominalSampleRate(*sources, id); };
    capture.systemDefaultInput = [sources] { return AudioInputDevices::defaultInputDeviceID(*sources); };

    WhisperSTTReader::Dependencies d;
    d.modelProvider = std::move(inputs.modelProvider);
    d.binaries = STTBinaries::bundled(inputs.appRoot);
    d.languageProvider = std::move(inputs.languageProvider);
    d.capturer = std::make_shared<MicCapturer>(STTRecordingPolicy::defaultPolicy(), std::move(capture));
    d.policy = STTRecordingPolicy::defaultPolicy();
    d.spool = RecordingSpool::production(inputs.dataDirectory);
    d.mainQueue = queue;
    d.capture = [onCapture, readChoice](std::function<void()> job) {
        readChoice();
        if (auto capture = onCapture.lock())
            capture->async(std::move(job));
    };
    d.memoryPressure = m_pressure.get();
    d.wakeNotifications = m_wake.get();
    m_reader = WhisperSTTReader::create(std::move(d));
}

LiveDictationReader::~LiveDictationReader()
{
    // The reader goes first: it holds subscriptions on the two watches. Then
    // the microphone's queue ends what it was given, while the sources it
    // reads still exist.
    m_reader.reset();
    m_capture.reset();
}

} // namespace ferrick::stt
