/*
 * Runs a command channel for tests next to the dictation objects. A notification reaches handle(),
 * is parsed into one command and goes to the controller, the reader or one of the two file hooks;
 * the state that results is gathered by snapshot() and published as JSON. A repeating sample
 * publishes the same kind of snapshot between commands. The hooks are public members for the owner
 * to set, and a file command whose hook is empty reports a failure. Callbacks that may run later
 * hold only a weak pointer to m_self, so they do nothing once the channel is destroyed.
 */
#include "FerrickSTT/STTTestChannel.h"

#include "FerrickSTT/CleanupBreaker.h"
#include "FerrickSTT/SpeechController.h"
#include "FerrickSTT/WhisperSTTReader.h"
#include "Platform/DefaultsStore.h"
#include "Platform/Logger.h"
#include "Platform/SnapshotWriter.h"
#include "Platform/TestControlChannel.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ferrick::stt {

namespace {
platform::Logger log()
{
    return platform::Logger(QStringLiteral("app.ferrick.stt"), QStringLiteral("testcontrol"));
}
} // namespace

std::unique_ptr<STTTestChannel> STTTestChannel::make(bool channelsAllowed, const platform::DefaultsStore &defaults,
                                                     platform::DistributedNotificationCenter &center,
                                                     SpeechController &controller, WhisperSTTReader &reader,
                                                     platform::MainQueue &mainQueue, std::function<double()> now,
                                                     double sampleInterval, const QString &snapshotPath,
                                                     Publish publish)
{
    // Both gates have to be open: the build's permission and the armed defaults key. The key is
    // not consulted when the build forbids channels.
    if (!channelsAllowed || !platform::TestControlChannel::isArmed(defaults, STTTestControl::defaultsKey))
        return nullptr;
    // make_unique cannot reach the private constructor.
    auto channel = std::unique_ptr<STTTestChannel>(
        new STTTestChannel(center, controller, reader, mainQueue, std::move(now), sampleInterval, std::move(publish)));
    // Only the address is kept and start() dereferences it, so the defaults object must still
    // exist when start() runs.
    channel->m_defaults = &defaults;
    channel->m_snapshotPath = snapshotPath.isEmpty() ? platform::TestControlChannel::defaultSnapshotPath(STTTestControl::feature)
                                                       : snapshotPath;
    return channel;
}

STTTestChannel::STTTestChannel(platform::DistributedNotificationCenter &center, SpeechController &controller,
                               WhisperSTTReader &reader, platform::MainQueue &mainQueue, std::function<double()> now,
                               double sampleInterval, Publish publish)
    : m_center(center)
    , m_controller(controller)
    , m_reader(reader)
    , m_mainQueue(mainQueue)
    , m_now(std::move(now))
    , m_sampleInterval(sampleInterval)
    , m_publish(std::move(publish))
    , m_self(std::make_shared<STTTestChannel *>(this))
{
}

STTTestChannel::~STTTestChannel()
{
    // Dropped first so that the weak pointers held by callbacks no longer lock; a hook that
    // finishes later then finds no channel to write to.
    m_self.reset();
    stop();
}

QString STTTestChannel::snapshotPath() const
{
    return m_snapshotPath;
}

void STTTestChannel::start()
{
    // Repeated calls are ignored; after stop() a new start() works again because the flag is
    // cleared there.
    if (m_started)
        return;
    m_started = true;
    log().notice(QStringLiteral("test stt control ARMED \u2014 this build accepts dictation commands over local IPC"));
    m_channel = platform::TestControlChannel::make(
        STTTestControl::feature, true, *m_defaults, STTTestControl::defaultsKey, m_center,
        [weak = std::weak_ptr<STTTestChannel *>(m_self)](const platform::NotificationUserInfo &userInfo) {
            if (auto self = weak.lock())
                (*self)->handle(userInfo);
        },
        m_snapshotPath);
    sample();
}

void STTTestChannel::sample()
{
    writeSnapshot();
    // Each call schedules the next one, so sampling goes on until stop() resets the task. With an
    // interval of zero or less only the one snapshot is written here, and later ones come from
    // commands, hook results and handler arrivals.
    if (m_sampleInterval > 0)
        m_sampler = platform::schedule(m_mainQueue, m_sampleInterval, [weak = std::weak_ptr<STTTestChannel *>(m_self)] {
            if (auto self = weak.lock())
                (*self)->sample();
        });
}

void STTTestChannel::stop()
{
    // Only listening and sampling end here: queued file dictations stay queued, and a running one
    // still starts the next when it finishes.
    m_sampler.reset();
    if (m_channel)
        m_channel->stop();
    m_channel.reset();
    m_started = false;
}

void STTTestChannel::noteDictationHandlerArrival()
{
    ++m_dictationHandlerArrivals;
    writeSnapshot();
}

STTTestControl::Snapshot STTTestChannel::snapshot() const
{
    STTTestControl::Snapshot s;
    s.status = m_controller.status.value();
    // Only the length is exposed, in UTF-16 units; no transcript counts as 0, the same as an empty
    // one.
    s.transcriptLength = int(m_controller.lastTranscript.value().value_or(QString()).size());
    s.micReleaseSuppressed = m_micReleaseSuppressed;
    s.timestamp = m_now ? m_now() : 0;
    s.fileStatus = m_fileStatus;
    s.fileFailure = m_fileFailure;
    s.promptWordCount = m_reader.currentHintWordCount();
    s.cleanupTimeoutsInARow = CleanupBreaker::appSession()->timeoutsInARow();
    s.deliverStatus = m_deliverStatus;
    s.deliverOutcome = m_deliverOutcome;
    s.deliverFailure = m_deliverFailure;
    s.dictationHandlerArrivals = m_dictationHandlerArrivals;
    s.micInput = m_reader.latestInputObservation();
    // With no hook the field stays empty, which lets the JSON leave it out instead of claiming 0.
    if (recoveredRecordingCount)
        s.recoveredRecordings = recoveredRecordingCount();
    return s;
}

void STTTestChannel::writeSnapshot()
{
    const QString text = STTTestControl::snapshotJSON(snapshot());
    if (m_publish) {
        m_publish(text);
        return;
    }
    // A failed write is logged and left for the next sample.
    platform::SnapshotWriter::writeInBackground(m_snapshotPath, QJsonDocument::fromJson(text.toUtf8()).object(),
                                                platform::SnapshotWriter::Durability::Replaced);
}

void STTTestChannel::handle(const std::optional<platform::NotificationUserInfo> &userInfo)
{
    const auto command = STTTestControl::parse(userInfo);
    if (!command) {
        log().notice(QStringLiteral("test stt control: ignored an unparseable command"));
        return;
    }
    auto weak = std::weak_ptr<STTTestChannel *>(m_self);
    if (const auto *c = std::get_if<STTTestControl::SuppressMicRelease>(&*command)) {
        // snapshot() reports this copy, so it has to change together with the reader's switch.
        m_micReleaseSuppressed = c->flag;
        m_reader.setMicReleaseSuppressed(c->flag);
        log().notice(QStringLiteral("test stt control: mic release suppressed = %1 \u2014 the microphone will stay "
                                    "open on purpose")
                         .arg(c->flag ? 1 : 0));
    } else if (const auto *c = std::get_if<STTTestControl::FailNextEngineStarts>(&*command)) {
        m_reader.setFailNextEngineStarts(c->count);
        log().notice(QStringLiteral("test stt control: the next %1 engine start(s) will report themselves as "
                                    "not-running")
                         .arg(c->count));
    } else if (const auto *c = std::get_if<STTTestControl::SwallowNextStarts>(&*command)) {
        m_reader.setSwallowNextStarts(c->count);
        log().notice(
            QStringLiteral("test stt control: the next %1 capture(s) will start and deliver no audio").arg(c->count));
    } else if (const auto *c = std::get_if<STTTestControl::TranscribeFile>(&*command)) {
        log().notice(QStringLiteral("test stt control: transcribe file"));
        if (!transcribeFile) {
            m_fileStatus = QStringLiteral("failed");
            m_fileFailure = QStringLiteral("file transcription is not wired in this build");
        } else {
            m_fileStatus = QStringLiteral("running");
            m_fileFailure.clear();
            // Published before the hook is called, so the running state goes out ahead of the
            // result even if the hook calls back at once.
            writeSnapshot();
            transcribeFile(c->path, [weak](std::optional<QString> failure) {
                auto self = weak.lock();
                if (!self)
                    return;
                (*self)->m_fileStatus = failure ? QStringLiteral("failed") : QStringLiteral("done");
                (*self)->m_fileFailure = failure.value_or(QString());
                (*self)->writeSnapshot();
            });
        }
    } else if (const auto *c = std::get_if<STTTestControl::DictateFile>(&*command)) {
        log().notice(QStringLiteral("test stt control: dictate file \u2014 the words go through dictation's delivery"));
        if (!dictateFile) {
            m_deliverStatus = QStringLiteral("failed");
            m_deliverFailure = QStringLiteral("dictation from a file is not wired in this build");
        } else {
            m_deliverStatus = QStringLiteral("running");
            m_deliverOutcome.clear();
            m_deliverFailure.clear();
            writeSnapshot();
            // Queued rather than run directly: with one already in progress runNextDictation()
            // returns at once, and the status says running for the waiting file too.
            m_pendingDictations.push_back(c->path);
            runNextDictation();
        }
    } else if (std::holds_alternative<STTTestControl::Start>(*command)) {
        m_controller.startRecording();
        log().notice(QStringLiteral("test stt control: start"));
    } else {
        // Stop is the one alternative left, so a new command type needs a branch of its own above
        // or it would stop the recording.
        m_controller.stopRecording();
        log().notice(QStringLiteral("test stt control: stop"));
    }
    writeSnapshot();
}

// File dictations hand their words to the front application; two at once
// would interleave their clipboard and keystrokes, so they run one after the
// other in arrival order.
void STTTestChannel::runNextDictation()
{
    if (m_dictationRunning || m_pendingDictations.empty() || !dictateFile)
        return;
    // Set before the hook runs so that a hook calling back at once clears it again; setting it
    // afterwards would leave the queue blocked.
    m_dictationRunning = true;
    const QString path = m_pendingDictations.front();
    m_pendingDictations.pop_front();
    m_deliverStatus = QStringLiteral("running");
    dictateFile(path, [weak = std::weak_ptr<STTTestChannel *>(m_self)](DictateResult result) {
        auto self = weak.lock();
        if (!self)
            return;
        STTTestChannel &channel = **self;
        // Cleared before the next run is requested, since runNextDictation() refuses while it is
        // set. With files A and B queued, A's result is published first and only then does B
        // start.
        channel.m_dictationRunning = false;
        channel.m_deliverStatus = result.failure ? QStringLiteral("failed") : QStringLiteral("done");
        channel.m_deliverOutcome = result.outcome;
        channel.m_deliverFailure = result.failure.value_or(QString());
        channel.writeSnapshot();
        channel.runNextDictation();
    });
}

} // namespace ferrick::stt
