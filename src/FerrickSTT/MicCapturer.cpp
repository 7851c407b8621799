/*
 * Records from a microphone engine and hands out the audio as floats, while a copy can go to a
 * spooled recording. The engine's tap appends buffers under m_lock; the drain methods swap them
 * out and convert them on the caller's side, and a serial queue converts and writes the spool
 * copy. Each configured start and each stop raises m_sessionGeneration, and tap calls, watchdogs
 * and lost-input notices that carry an older number are dropped. A start that reports not running,
 * or stays silent, is torn down and tried once more.
 */
#include "FerrickSTT/MicCapturer.h"

#include "FerrickSTT/AudioFloatConverter.h"
#include "FerrickSTT/RepeatingTimerThread.h"
#include "FerrickSTT/SpooledRecording.h"
#include "FerrickSTT/StreamingFloatConverter.h"
#include "Platform/SerialQueue.h"

#include <cmath>

namespace ferrick::stt {

using platform::AudioPcmBuffer;
using platform::MicEngineFailure;
using Phase = MicInputObservation::Phase;

namespace {

QString describe(const std::exception &e)
{
    if (auto *f = dynamic_cast<const MicEngineFailure *>(&e))
        return f->description();
    return QString::fromUtf8(e.what());
}

// EngineReportedNotRunning leaves the switch and takes the final return, which also covers a value
// outside the enumeration.
const char *startFailureText(MicCapturer::StartFailure::Kind kind)
{
    switch (kind) {
    case MicCapturer::StartFailure::Kind::TapRejected:
        return "tapRejected";
    case MicCapturer::StartFailure::Kind::InputDeviceMismatch:
        return "inputDeviceMismatch";
    case MicCapturer::StartFailure::Kind::NoInputChannels:
        return "noInputChannels";
    case MicCapturer::StartFailure::Kind::NoMicrophone:
        return "noMicrophone";
    case MicCapturer::StartFailure::Kind::EngineReportedNotRunning:
        break;
    }
    return "engineReportedNotRunning";
}

} // namespace

MicCapturer::StartFailure::StartFailure(Kind k, QString why)
    : std::runtime_error(startFailureText(k))
    , kind(k)
    , reason(std::move(why))
{
}

// The live and the spool path each get a converter, because the same buffers pass through both at
// different times and a streaming converter carries state from one buffer to the next.
MicCapturer::MicCapturer(STTRecordingPolicy policy, Dependencies deps)
    : m_policy(policy)
    , m_deps(std::move(deps))
    , m_log(QStringLiteral("app.ferrick.stt"), QStringLiteral("capturer"))
    , m_engine(m_deps.makeEngine())
    , m_streaming(std::make_unique<StreamingFloatConverter>())
    , m_spoolConverter(std::make_unique<StreamingFloatConverter>())
    , m_spoolWriter(std::make_unique<platform::SerialQueue>(QStringLiteral("app.ferrick.recording-spool")))
{
}

MicCapturer::~MicCapturer()
{
    // The engine's audio thread calls into this object: end it first.
    if (m_engine)
        m_engine->reset();
    m_spoolWriter->sync([this] { m_spoolTimer.reset(); });
}

std::int64_t MicCapturer::capturedFrames() const
{
    std::lock_guard guard(m_lock);
    return m_capturedFrames;
}

void MicCapturer::start()
{
    // A start while the tap is in place does nothing, so the running session keeps its buffers.
    if (m_tapInstalled)
        return;
    try {
        attemptStart();
    } catch (const StartFailure &failure) {
        // Only an engine that is not running is worth a second attempt; a missing microphone, a
        // device mismatch or zero channels is passed to the caller after the teardown.
        if (failure.kind != StartFailure::Kind::EngineReportedNotRunning) {
            teardown();
            throw;
        }
        m_log.error(QStringLiteral(
            "mic start: engine claimed success and was not running \u2014 tearing down and retrying once"));
        teardown();
        try {
            attemptStart();
        } catch (...) {
            teardown();
            throw;
        }
    } catch (...) {
        teardown();
        throw;
    }
    std::int64_t generation;
    {
        std::lock_guard guard(m_lock);
        // Read after the attempts, because each pass through startConfiguredInput() raises the
        // number; one read earlier would make the watchdog treat this session as stale.
        generation = m_sessionGeneration;
    }
    std::weak_ptr<MicCapturer> weak = weak_from_this();
    m_deps.scheduleWatchdog(1000, [weak, generation] {
        if (auto self = weak.lock())
            self->silenceCheck(generation, 1, 1000);
    });
}

void MicCapturer::attemptStart()
{
    // Empties the spool queue before a new tap can fill it, so buffers of a failed attempt do not
    // reach the recording.
    m_spoolWriter->sync([this] { resetSpoolWriter(); });
    {
        std::lock_guard guard(m_lock);
        m_latestObservation.reset();
    }
    const std::optional<QString> requested = m_deps.deviceProvider ? m_deps.deviceProvider() : std::nullopt;
    try {
        startConfiguredInput(requested, false);
    } catch (const std::exception &first) {
        // Without a requested device the system input has just been tried, so there is nothing to
        // roll back to.
        if (!requested)
            throw;
        m_log.error(QStringLiteral("could not open input device %1: %2; rolling back to the system input")
                        .arg(*requested, describe(first)));
        teardown();
        m_engine = m_deps.makeEngine();
        try {
            startConfiguredInput(requested, true);
        } catch (...) {
            // The rollback can fail before startConfiguredInput() records anything, so the
            // observation is filled in here, marked as rolled back and not running.
            MicInputObservation o;
            o.phase = Phase::BeforeStart;
            o.requestedDeviceID = requested;
            o.referenceDeviceID = *requested;
            o.engineDeviceID = m_engine->currentDevice();
            o.nominalRate = m_deps.nominalRate(*requested);
            try {
                o.hardwareInputRate = m_engine->hardwareFormat().sampleRate;
            } catch (...) {
                o.hardwareInputRate = 0;
            }
            o.nodeRate = m_engine->format().sampleRate;
            o.isRunning = false;
            o.rolledBack = true;
            record(o);
            throw;
        }
    }
}

MicInputObservation MicCapturer::observe(Phase phase, const std::optional<QString> &requested,
                                         const QString &reference, bool running, bool rolledBack)
{
    // The running state is passed in and not asked of the engine, so callers can report a device
    // that has not been started yet. A hardware format that cannot be read is noted as rate 0.
    MicInputObservation o;
    o.phase = phase;
    o.requestedDeviceID = requested;
    o.referenceDeviceID = reference;
    o.engineDeviceID = m_engine->currentDevice();
    o.nominalRate = reference.isEmpty() ? 0 : m_deps.nominalRate(reference);
    try {
        o.hardwareInputRate = m_engine->hardwareFormat().sampleRate;
    } catch (...) {
        o.hardwareInputRate = 0;
    }
    o.nodeRate = m_engine->format().sampleRate;
    o.isRunning = running;
    o.rolledBack = rolledBack;
    return o;
}

void MicCapturer::applyChosenDevice(const std::optional<QString> &device)
{
    if (!device) {
        const std::optional<QString> input = m_engine->defaultInput();
        if (!input || input->isEmpty()) {
            m_log.error(QStringLiteral("mic start ABORTED: the sound server has no microphone \u2014 nothing will be "
                                       "recorded (a monitor of the speakers is never opened)"));
            throw StartFailure(StartFailure::Kind::NoMicrophone);
        }
        m_engine->setDevice(*input);
        return;
    }
    // The chosen device gets a fresh engine, which has no tap yet; the flag has to follow, or
    // teardown() would remove a tap from an engine that has none.
    m_engine = m_deps.makeEngine();
    m_tapInstalled = false;
    try {
        m_engine->setDevice(*device);
    } catch (...) {
        record(observe(Phase::BeforeStart, device, *device, false, false));
        throw;
    }
    const MicInputObservation o = observe(Phase::BeforeStart, device, *device, false, false);
    record(o);
    // The negated comparisons also reject NaN. A nominal 48000 against a node rate of 44100 is
    // refused, while 44100 against 44100.5 passes, since up to 1 Hz of difference is allowed.
    if (o.engineDeviceID != *device || !(o.nominalRate > 0) || !(o.nodeRate > 0)
        || std::fabs(o.nominalRate - o.nodeRate) > 1.0)
        throw StartFailure(StartFailure::Kind::InputDeviceMismatch);
}

void MicCapturer::startConfiguredInput(const std::optional<QString> &requested, bool rolledBack)
{
    // After a rollback `requested` still names the refused device for the observation, but the
    // system input is what gets opened.
    applyChosenDevice(rolledBack ? std::nullopt : requested);
    const platform::MicStreamFormat format = m_engine->format();
    m_log.notice(QStringLiteral("mic start: input format channels=%1 rate=%2").arg(format.channels).arg(format.sampleRate));
    if (format.channels < 1) {
        m_log.error(QStringLiteral(
            "mic start ABORTED: the input device reports 0 channels \u2014 nothing will be recorded"));
        throw StartFailure(StartFailure::Kind::NoInputChannels);
    }
    {
        // Clears what the live converter still holds from an earlier session, so that it is not
        // put in front of the new audio.
        std::lock_guard live(m_liveLock);
        (void)m_streaming->finish();
    }
    std::int64_t generation;
    bool swallowing;
    {
        std::lock_guard guard(m_lock);
        m_buffers.clear();
        m_capturedFrames = 0;
        // The limit is counted in frames at the input rate: 60 s at 48000 Hz gives 2880000. Zero
        // means no limit.
        m_maxInputFrames = (m_policy.maxRecordingSeconds > 0 && format.sampleRate > 0)
            ? std::int64_t(std::round(m_policy.maxRecordingSeconds * format.sampleRate))
            : 0;
        // Raised before the tap is installed, since the tap keeps this number and tapReceived()
        // compares it with the current one.
        generation = ++m_sessionGeneration;
        // Each pass through here uses up one count, so a retry or a rollback can be swallowed as
        // well.
        m_swallowingThisSession = m_swallowNextStarts > 0;
        if (m_swallowingThisSession)
            --m_swallowNextStarts;
        swallowing = m_swallowingThisSession;
    }
    if (swallowing)
        m_log.notice(QStringLiteral(
            "mic start: TEST CHANNEL is swallowing this session's audio \u2014 it will start and hear nothing"));

    // The engine outlives every tap call: the destructor resets it first.
    m_engine->installTap(format, [this, generation](const AudioPcmBuffer &buffer) { tapReceived(generation, buffer); });
    std::weak_ptr<MicCapturer> weak = weak_from_this();
    m_engine->setOnInputLost([this, weak, generation] {
        // On the engine's thread: hand over to the reader's thread.
        m_deps.scheduleWatchdog(0, [weak, generation] {
            if (auto self = weak.lock())
                self->inputLost(generation);
        });
    });
    // Set before the engine starts, so that teardown() removes the tap if start() throws.
    m_tapInstalled = true;
    m_engine->start();
    m_log.notice(QStringLiteral("mic start: engine.start() returned, isRunning=%1")
                     .arg(m_engine->isRunning() ? QStringLiteral("true") : QStringLiteral("false")));

    QString reference;
    if (requested)
        reference = *requested;
    else if (auto input = m_deps.systemDefaultInput ? m_deps.systemDefaultInput() : std::nullopt)
        reference = *input;
    // Recorded before the running checks below, so a start that then fails still leaves its
    // observation behind.
    record(observe(Phase::AfterStart, requested, reference, m_engine->isRunning(), rolledBack));

    bool failByTest = false;
    {
        std::lock_guard guard(m_lock);
        if (m_failNextStarts > 0) {
            --m_failNextStarts;
            failByTest = true;
        }
    }
    if (failByTest) {
        m_log.notice(QStringLiteral("mic start: TEST CHANNEL is reporting this start as not-running"));
        throw StartFailure(StartFailure::Kind::EngineReportedNotRunning);
    }
    if (!m_engine->isRunning())
        throw StartFailure(StartFailure::Kind::EngineReportedNotRunning);
}

void MicCapturer::tapReceived(std::int64_t generation, const AudioPcmBuffer &buffer)
{
    if (buffer.frameCount() < 1)
        return;
    {
        std::lock_guard guard(m_lock);
        if (generation != m_sessionGeneration || m_swallowingThisSession)
            return;
        // The limit is tested before the buffer is added, and buffers are kept whole: with a limit
        // of 1000 and buffers of 480 frames, the count goes 480, 960, 1440 and then stays.
        if (m_maxInputFrames != 0 && m_capturedFrames >= m_maxInputFrames)
            return;
    }
    // The samples are copied without holding m_lock. The session may end meanwhile, which is why
    // the generation is compared again below.
    AudioPcmBuffer copy = buffer;
    std::lock_guard guard(m_lock);
    if (generation != m_sessionGeneration)
        return;
    m_capturedFrames += copy.frameCount();
    {
        // m_spoolLock is taken inside m_lock here; code that needs both must keep this order.
        // Queueing under m_lock also means that nothing is added for a session once stopEngine()
        // has raised the generation.
        std::lock_guard spool(m_spoolLock);
        if (m_spoolRecording)
            m_spoolQueue.push_back(copy);
    }
    m_buffers.push_back(std::move(copy));
}

void MicCapturer::inputLost(std::int64_t generation)
{
    std::function<void()> callback;
    {
        std::lock_guard guard(m_lock);
        if (generation != m_sessionGeneration)
            return;
        // Copied under the lock and called after it is released, so the callback can use methods
        // that take m_lock.
        callback = m_onInputLost;
    }
    m_log.error(QStringLiteral("mic input ended: the input device went away \u2014 stopping with what was captured"));
    if (callback)
        callback();
}

void MicCapturer::armSilenceWatchdog(int attempt)
{
    std::int64_t generation;
    {
        std::lock_guard guard(m_lock);
        generation = m_sessionGeneration;
    }
    // The wait grows with the attempt: 1000 ms for the first, 2000 ms for the second.
    const int delay = attempt * 1000;
    std::weak_ptr<MicCapturer> weak = weak_from_this();
    m_deps.scheduleWatchdog(delay, [weak, generation, attempt, delay] {
        if (auto self = weak.lock())
            self->silenceCheck(generation, attempt, delay);
    });
}

void MicCapturer::silenceCheck(std::int64_t generation, int attempt, int delayMs)
{
    {
        std::lock_guard guard(m_lock);
        // A single captured frame counts as sound input; this looks for missing buffers, not for a
        // low level. A swallowed session stays at zero and is therefore treated as silent.
        if (generation != m_sessionGeneration || m_capturedFrames >= 1)
            return;
    }
    auto reportSilent = [this] {
        std::function<void()> callback;
        {
            std::lock_guard guard(m_lock);
            callback = m_onSilentStart;
        }
        if (callback)
            callback();
    };
    if (attempt == 1) {
        m_log.error(QStringLiteral(
                        "mic start: started cleanly and produced no audio in %1 ms \u2014 tearing down and retrying once")
                        .arg(delayMs));
        // The tap has to go before the new attempt installs its own. attemptStart() raises the
        // generation, so the second watchdog is armed afterwards with the new number.
        teardown();
        try {
            attemptStart();
        } catch (const std::exception &e) {
            m_log.error(QStringLiteral("mic start: the retry after silence could not start: %1").arg(describe(e)));
            teardown();
            reportSilent();
            return;
        }
        armSilenceWatchdog(2);
        return;
    }
    m_log.error(QStringLiteral("mic start: still no audio after a retry \u2014 reporting a failed capture"));
    teardown();
    reportSilent();
}

std::vector<float> MicCapturer::drainNewFloats()
{
    std::vector<AudioPcmBuffer> taken;
    {
        std::lock_guard guard(m_lock);
        // The swap keeps m_lock only for a moment, so the audio thread is not held up by the
        // conversion, which runs under m_liveLock.
        taken.swap(m_buffers);
    }
    std::vector<float> out;
    if (taken.empty())
        return out;
    std::lock_guard live(m_liveLock);
    for (const AudioPcmBuffer &b : taken) {
        const std::vector<float> converted = m_streaming->append(b);
        out.insert(out.end(), converted.begin(), converted.end());
    }
    return out;
}

// Converts what is left in one go, without the streaming converter. Buffers that drainNewFloats()
// has already taken are not part of the result, so a session drained live ends with
// stopAndDrainRemainingFloats() instead.
std::vector<float> MicCapturer::stopAndDrainFloats()
{
    stopEngine();
    std::vector<AudioPcmBuffer> taken;
    {
        std::lock_guard guard(m_lock);
        taken.swap(m_buffers);
    }
    if (taken.empty())
        return {};
    // Joined in the first buffer's format; slices of another format are left out.
    AudioPcmBuffer joined;
    joined.sampleRate = taken.front().sampleRate;
    joined.channels = taken.front().channels;
    std::size_t total = 0;
    // Counts the buffers of other formats too, so the reservation may be larger than needed but is
    // not too small.
    for (const AudioPcmBuffer &b : taken)
        total += b.samples.size();
    joined.samples.reserve(total);
    for (const AudioPcmBuffer &b : taken) {
        if (b.sampleRate == joined.sampleRate && b.channels == joined.channels)
            joined.samples.insert(joined.samples.end(), b.samples.begin(), b.samples.end());
    }
    if (joined.frameCount() == 0)
        return {};
    return AudioFloatConverter::floats(joined);
}

std::vector<float> MicCapturer::stopAndDrainRemainingFloats()
{
    stopEngine();
    std::vector<float> out = drainNewFloats();
    // Taken only after drainNewFloats() has returned, because that method locks m_liveLock itself.
    // finish() then yields the end of the audio that the converter was holding back.
    std::lock_guard live(m_liveLock);
    const std::vector<float> tail = m_streaming->finish();
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

void MicCapturer::stopEngine()
{
    bool suppressed;
    {
        std::lock_guard guard(m_lock);
        // Raised before the engine is touched, so late tap calls, a pending watchdog and a
        // lost-input notice are ignored from here on, even when the release is suppressed and the
        // engine keeps running.
        ++m_sessionGeneration;
        m_swallowingThisSession = false;
        suppressed = m_releaseSuppressed;
    }
    if (!suppressed) {
        if (m_tapInstalled) {
            m_engine->removeTap();
            m_tapInstalled = false;
        }
        if (m_engine->isRunning())
            m_engine->stop();
    }
    // Waits for the last write: when this returns, the queued buffers and the converter's
    // remainder have been handed to the recording, and the capturer has let go of it.
    m_spoolWriter->sync([this] { flushSpool(true); });
}

// Releases the engine but leaves the generation and the captured buffers alone; the next
// startConfiguredInput() renews those.
void MicCapturer::teardown()
{
    if (m_tapInstalled) {
        m_engine->removeTap();
        m_tapInstalled = false;
    }
    if (m_engine->isRunning())
        m_engine->stop();
    m_engine->reset();
}

void MicCapturer::setSpool(std::shared_ptr<SpooledRecording> recording)
{
    // The previous recording receives its remaining audio before it is replaced. This also ends
    // the flush timer, which only resetSpoolWriter() creates, so a recording has to be set before
    // start() to be written at intervals.
    m_spoolWriter->sync([this] { flushSpool(true); });
    std::lock_guard spool(m_spoolLock);
    m_spoolRecording = std::move(recording);
}

void MicCapturer::resetSpoolWriter()
{
    // The timer goes first, so that it posts no further flush while the queue and the converter
    // are being cleared.
    m_spoolTimer.reset();
    std::shared_ptr<SpooledRecording> recording;
    {
        std::lock_guard spool(m_spoolLock);
        m_spoolQueue.clear();
        recording = m_spoolRecording;
    }
    (void)m_spoolConverter->finish();
    if (recording) {
        platform::SerialQueue *queue = m_spoolWriter.get();
        m_spoolTimer = std::make_unique<RepeatingTimerThread>(m_deps.spoolFlushIntervalSeconds, [this, queue] {
            // The timer is destroyed on the queue before the queue ends, so
            // `this` is alive for every task posted here.
            queue->async([this] { flushSpool(false); });
        });
    }
}

// Runs on the m_spoolWriter queue, as resetSpoolWriter() does, which is why m_spoolConverter and
// m_spoolTimer need no lock. With no recording set, the buffers taken are dropped.
void MicCapturer::flushSpool(bool finishing)
{
    std::vector<AudioPcmBuffer> taken;
    std::shared_ptr<SpooledRecording> recording;
    {
        std::lock_guard spool(m_spoolLock);
        taken.swap(m_spoolQueue);
        recording = m_spoolRecording;
        if (finishing)
            m_spoolRecording.reset();
    }
    if (recording) {
        // Buffers are converted in the order of capture, and the converter's remainder follows
        // only at the end; finishing on a timed flush would break the stream between two buffers.
        for (const AudioPcmBuffer &b : taken)
            (void)recording->append(m_spoolConverter->append(b));
        if (finishing)
            (void)recording->append(m_spoolConverter->finish());
    } else if (finishing) {
        (void)m_spoolConverter->finish();
    }
    if (finishing)
        m_spoolTimer.reset();
}

void MicCapturer::setReleaseSuppressed(bool suppressed)
{
    std::lock_guard guard(m_lock);
    m_releaseSuppressed = suppressed;
}

void MicCapturer::setFailNextStarts(int count)
{
    std::lock_guard guard(m_lock);
    // Kept within 0 to 5: a count of 9 becomes 5, and -1 becomes 0, which turns the test off.
    m_failNextStarts = std::clamp(count, 0, 5);
}

void MicCapturer::setSwallowNextStarts(int count)
{
    std::lock_guard guard(m_lock);
    m_swallowNextStarts = std::clamp(count, 0, 5);
}

std::optional<MicInputObservation> MicCapturer::latestInputObservation() const
{
    std::lock_guard guard(m_lock);
    return m_latestObservation;
}

void MicCapturer::setOnSilentStart(std::function<void()> callback)
{
    std::lock_guard guard(m_lock);
    m_onSilentStart = std::move(callback);
}

void MicCapturer::setOnInputLost(std::function<void()> callback)
{
    std::lock_guard guard(m_lock);
    m_onInputLost = std::move(callback);
}

void MicCapturer::record(const MicInputObservation &o)
{
    {
        std::lock_guard guard(m_lock);
        m_latestObservation = o;
    }
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    m_log.notice(QStringLiteral("mic input: phase=%1 requested=%2 reference=%3 engine=%4 nominal=%5 hardware=%6 "
                                "node=%7 running=%8 rolledBack=%9 match=%10")
                     .arg(MicInputObservation::phaseName(o.phase),
                          o.requestedDeviceID ? *o.requestedDeviceID : QStringLiteral("nil"), o.referenceDeviceID,
                          o.engineDeviceID)
                     .arg(o.nominalRate)
                     .arg(o.hardwareInputRate)
                     .arg(o.nodeRate)
                     .arg(flag(o.isRunning), flag(o.rolledBack), flag(o.rateMatchesNominal())));
    // Called without m_lock, so the sink can ask for latestInputObservation() and gets the value
    // just stored, unless a newer one has replaced it.
    if (m_deps.observationSink)
        m_deps.observationSink(o);
}

} // namespace ferrick::stt
