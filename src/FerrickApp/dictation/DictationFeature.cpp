/*
 * Takes a dictation from the key press or menu click that starts it to the delivery of its
 * transcript, reaching the recorder, the clipboard and the notices only through the functions in
 * `m_hooks`. The entry points pass a row of checks before they start, stop or cancel a recording.
 * The speech controller's callbacks then run the length timer, clear the recording line and queue
 * finished transcripts. Each queued transcript is polished, recorded in history and delivered, and
 * must call `finished` to let the next one go on. Callbacks that may run later hold `m_alive`
 * weakly, so they notice when the object is gone.
 */
#include "FerrickApp/dictation/DictationFeature.h"

#include "Platform/Logger.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace ferrick::app {

namespace {

const platform::Logger &dictationLog()
{
    // Built on first use, so no string or logger is created during static initialization.
    static const platform::Logger logger(QStringLiteral("app.ferrick.dictation"), QStringLiteral("shell"));
    return logger;
}

// The limit and the warning are looked at only on this tick, so either can come about a second
// late.
constexpr double lengthTickSeconds = 1.0;
constexpr double lengthWarningSeconds = 4.0;
constexpr double deliveryNoticeSeconds = 6.0;
constexpr double emptyNoticeSeconds = 4.0;
constexpr double noModelNoticeSeconds = 4.0;
constexpr double missingModelNoticeSeconds = 5.0;
constexpr double engineFailureNoticeSeconds = 5.0;
/// Longer than a snapshot's ceiling (3 s), the paste checks (1.5 s) and the
/// clipboard restore after them together.
constexpr double handOffStallSeconds = 15.0;

} // namespace

// `now` must be set, since the length tracking calls it unchecked. `m_alive` holds only a pointer
// to this object: locking it shows that the object still exists but does not keep it alive.
DictationFeature::DictationFeature(platform::MainQueue &mainQueue, std::function<double()> now, Hooks hooks,
                                   stt::STTRecordingPolicy policy)
    : m_mainQueue(mainQueue)
    , m_now(std::move(now))
    , m_hooks(std::move(hooks))
    , m_policy(policy)
    , m_handOffs(mainQueue, handOffStallSeconds)
    , m_warningEdge(policy.warningSeconds())
    , m_alive(std::make_shared<DictationFeature *>(this))
{
    m_handOffs.setOnStall([] {
        dictationLog().error(QStringLiteral("a dictation hand-off did not finish in time; the next one goes on"));
    });
}

DictationFeature::~DictationFeature() = default;

// The four recorder hooks count only as a set. Other methods call them without testing each one,
// and calling an empty `std::function` throws.
bool DictationFeature::hasRecorder() const
{
    return m_hooks.isRecording && m_hooks.startRecording && m_hooks.stopRecording && m_hooks.cancelRecording;
}

bool DictationFeature::isRecording() const
{
    return hasRecorder() && m_hooks.isRecording();
}

// With no hook to ask, the module counts as on.
bool DictationFeature::moduleOn() const
{
    return !m_hooks.isModuleOn || m_hooks.isModuleOn();
}

void DictationFeature::flash(const QString &text, double seconds) const
{
    if (m_hooks.flash)
        m_hooks.flash(text, seconds);
}

// MARK: Entry points

void DictationFeature::shortcutPressed()
{
    if (m_hooks.noteShortcutArrival)
        m_hooks.noteShortcutArrival();
    // A chord pressed to be recorded as a shortcut, or to check that the
    // shortcut arrives, must not also start a recording.
    if (m_hooks.isShortcutBeingRecorded && m_hooks.isShortcutBeingRecorded())
        return;
    // Outside the toggle mode a trigger monitor answers the same press and
    // reports it to the arrival check itself.
    if (m_hooks.shortcutToggles && !m_hooks.shortcutToggles())
        return;
    // Asked before the module check, so a test press is taken even while the module is off.
    if (m_hooks.shortcutArrivalCheckTook && m_hooks.shortcutArrivalCheckTook())
        return;
    if (!moduleOn())
        return;
    toggleDictation();
}

void DictationFeature::menuItemClicked()
{
    if (moduleOn())
        toggleDictation();
}

void DictationFeature::toggleDictation()
{
    if (m_hooks.shortcutToggles && !m_hooks.shortcutToggles())
        return;
    if (!hasRecorder())
        return;
    // Stopping comes before the model and microphone checks, so a running recording can be ended
    // even when its model has since gone.
    if (m_hooks.isRecording()) {
        stopAndClear();
        return;
    }
    if (!offerAModelIfThereIsNone())
        return;
    if (!m_hooks.requestMicrophone)
        return;
    const std::weak_ptr<DictationFeature *> alive = m_alive;
    // The answer may come after this object is destroyed, hence the weak pointer.
    // `startRecordingNow()` checks the recorder again, since a recording may have begun in the
    // meantime.
    m_hooks.requestMicrophone([alive] {
        if (const auto self = alive.lock())
            (*self)->startRecordingNow();
    });
}

// Unlike `toggleDictation()`, this leaves a running recording alone; `triggerStop()` is what ends
// one.
void DictationFeature::startDictationIfIdle()
{
    // The hold and automatic triggers answer the same chord as the shortcut:
    // a press taken by a listening recorder, or the test press of the
    // shortcut's arrival check, does not start a recording either.
    if (m_hooks.isShortcutBeingRecorded && m_hooks.isShortcutBeingRecorded())
        return;
    if (m_hooks.shortcutArrivalCheckTook && m_hooks.shortcutArrivalCheckTook())
        return;
    if (!moduleOn() || !hasRecorder() || m_hooks.isRecording())
        return;
    if (!offerAModelIfThereIsNone())
        return;
    if (!m_hooks.requestMicrophone)
        return;
    const std::weak_ptr<DictationFeature *> alive = m_alive;
    m_hooks.requestMicrophone([alive] {
        const auto self = alive.lock();
        if (!self)
            return;
        DictationFeature &feature = **self;
        if (!feature.hasRecorder() || feature.m_hooks.isRecording())
            return;
        // The chord was let go while the permission prompt was up.
        if (!feature.m_hooks.isTriggerEngaged || !feature.m_hooks.isTriggerEngaged()) {
            // Also reached when `isTriggerEngaged` is not set: an unknown trigger counts as
            // released.
            dictationLog().info(QStringLiteral("hold-to-speak: microphone granted after the chord was released "
                                               "\u2014 not starting (OD-1178)"));
            return;
        }
        feature.startRecordingNow();
    });
}

void DictationFeature::startRecordingNow()
{
    if (!hasRecorder() || m_hooks.isRecording())
        return;
    m_hooks.startRecording();
    // The recorder is asked again because a start can fail; the line shows only if it reports that
    // it is recording.
    showRecordingLine(m_hooks.isRecording() ? std::optional<QString>(recordingLineText()) : std::nullopt);
}

// Callers have already checked that the recorder hooks exist. The flag is tested after the stop
// because `recordingChanged(false)` clears the line too and may have done so by then.
void DictationFeature::stopAndClear()
{
    m_hooks.stopRecording();
    if (m_showsRecordingLine)
        showRecordingLine(std::nullopt);
}

void DictationFeature::triggerStop()
{
    if (isRecording())
        stopAndClear();
}

void DictationFeature::cancelDictationIfRecording()
{
    // Reset before the recording check, so the trigger is cleared even when there is nothing to
    // cancel.
    if (m_hooks.resetAutomaticTrigger)
        m_hooks.resetAutomaticTrigger();
    if (!isRecording())
        return;
    m_hooks.cancelRecording();
    if (m_showsRecordingLine)
        showRecordingLine(std::nullopt);
}

// True only when a recording was running and has been cancelled. When idle it returns first, so
// the automatic trigger is not reset.
bool DictationFeature::escapePressed()
{
    if (!isRecording())
        return false;
    cancelDictationIfRecording();
    return true;
}

// True only for a ready model. Without a resolver it returns false and shows nothing; otherwise a
// refusal comes with a notice.
bool DictationFeature::offerAModelIfThereIsNone()
{
    if (!m_hooks.resolveModel)
        return false;
    const stt::ModelResolution resolution = m_hooks.resolveModel();
    if (std::holds_alternative<stt::ModelResolution::Ready>(resolution.value))
        return true;
    // The tab first: opening the panel ends any flash, and the notice must
    // still be there when the panel closes.
    if (m_hooks.showDictationTab)
        m_hooks.showDictationTab();
    if (const auto *missing = std::get_if<stt::ModelResolution::Missing>(&resolution.value))
        flash(QStringLiteral("The ") + missing->id.displayName() +
                  QStringLiteral(" model is gone \u2014 download it again"),
              missingModelNoticeSeconds);
    else
        flash(QStringLiteral("Pick a transcription model to dictate"), noModelNoticeSeconds);
    return false;
}

// MARK: Speech controller callbacks

void DictationFeature::recordingChanged(bool isRecording)
{
    if (m_hooks.recordingSideEffects)
        m_hooks.recordingSideEffects(isRecording);
    trackRecordingLength(isRecording);
    // A recording that ends by itself (a microphone that fails to open after
    // the dictation showed as started, a silent start) stops showing too.
    if (!isRecording && m_showsRecordingLine)
        showRecordingLine(std::nullopt);
}

void DictationFeature::showRecordingLine(std::optional<QString> line)
{
    // Read before the line is moved away, and kept up to date even when no hook displays it.
    m_showsRecordingLine = line.has_value();
    if (m_hooks.setRecordingLine)
        m_hooks.setRecordingLine(std::move(line));
}

void DictationFeature::trackRecordingLength(bool isRecording)
{
    // Dropping the old timer first means two tick chains never run side by side.
    m_lengthTimer.reset();
    if (!isRecording) {
        m_recordingStartedAt.reset();
        return;
    }
    m_recordingStartedAt = m_now();
    // A new edge for each recording, so a warning given in the last one does not carry over.
    m_warningEdge = stt::RecordingLengthWarningEdge(m_policy.warningSeconds());
    const std::weak_ptr<DictationFeature *> alive = m_alive;
    m_lengthTimer = platform::schedule(m_mainQueue, lengthTickSeconds, [alive] {
        if (const auto self = alive.lock())
            (*self)->recordingLengthTick();
    });
}

void DictationFeature::recordingLengthTick()
{
    if (!m_recordingStartedAt)
        return;
    // Re-armed first: a stop below ends the tracking and cancels it again.
    const std::weak_ptr<DictationFeature *> alive = m_alive;
    m_lengthTimer = platform::schedule(m_mainQueue, lengthTickSeconds, [alive] {
        if (const auto self = alive.lock())
            (*self)->recordingLengthTick();
    });
    const double elapsed = m_now() - *m_recordingStartedAt;
    // The limit is tested before the warning, so a tick that reaches it stops without warning.
    // With a limit of 600 s, a warning that fires at 540.3 s has 59.7 s left and announces 60.
    if (elapsed >= m_policy.maxRecordingSeconds) {
        triggerStop();
        return;
    }
    if (m_warningEdge.fired(elapsed)) {
        const double remaining = std::max(0.0, std::round(m_policy.maxRecordingSeconds - elapsed));
        flash(stt::RecordingLengthWarningMessage::text(int(remaining)), lengthWarningSeconds);
    }
}

// Both callbacks run on every path here. If this object is gone, `delivered` gets an empty outcome
// and `finished` still releases the queue.
void DictationFeature::transcriptReady(const QString &text, std::function<void(const QString &outcome)> delivered)
{
    const std::weak_ptr<DictationFeature *> alive = m_alive;
    m_handOffs.enqueue([alive, text, delivered](DictationHandOffQueue::Finished finished) {
        const auto self = alive.lock();
        if (!self) {
            if (delivered)
                delivered(QString());
            finished();
            return;
        }
        DictationFeature &feature = **self;
        if (!feature.m_hooks.prepareSnapshot) {
            feature.handleTranscript(text, std::move(finished), delivered);
            return;
        }
        // The snapshot is prepared before the transcript is handled. The lambda moves `finished`
        // out, so the hook may call it only once.
        feature.m_hooks.prepareSnapshot([alive, text, finished, delivered]() mutable {
            if (const auto self = alive.lock()) {
                (*self)->handleTranscript(text, std::move(finished), delivered);
            } else {
                if (delivered)
                    delivered(QString());
                finished();
            }
        });
    });
}

void DictationFeature::handleTranscript(const QString &text, DictationHandOffQueue::Finished finished,
                                        std::function<void(const QString &outcome)> delivered)
{
    ++m_transcriptsHandled;
    const QString finalText = m_hooks.polish ? m_hooks.polish(text) : text;
    // History gets the polished text before delivery is tried, so a failed delivery does not lose
    // it.
    if (m_hooks.recordHistory)
        m_hooks.recordHistory(finalText);
    if (!m_hooks.deliver) {
        if (delivered)
            delivered(QString());
        finished();
        return;
    }
    const std::weak_ptr<DictationFeature *> alive = m_alive;
    m_hooks.deliver(finalText, [alive, finished, delivered](DeliveryReport report) {
        // Only the notice and the accessibility request need this object; the two callbacks below
        // run without it.
        if (const auto self = alive.lock()) {
            DictationFeature &feature = **self;
            if (report.notice)
                feature.flash(*report.notice, deliveryNoticeSeconds);
            if (report.lackedAccessibility && !feature.m_askedAccessibility) {
                // Asked at most once in this object's life, however many deliveries report the
                // lack.
                feature.m_askedAccessibility = true;
                if (feature.m_hooks.requestAccessibility)
                    feature.m_hooks.requestAccessibility();
            }
        }
        if (delivered)
            delivered(report.outcome);
        // Called last, so the outcome is reported before the queue is released.
        finished();
    });
}

void DictationFeature::dictationEmpty()
{
    flash(emptyRecordingNotice(), emptyNoticeSeconds);
}

void DictationFeature::noMicrophone()
{
    flash(noMicrophoneNotice(), emptyNoticeSeconds);
}

void DictationFeature::dictationNoModel()
{
    if (m_hooks.refreshRecoveredRecordings)
        m_hooks.refreshRecoveredRecordings();
    if (m_hooks.showDictationTab)
        m_hooks.showDictationTab();
    // Flashed after the tab is shown, because opening the panel would end the notice.
    flash(QStringLiteral("Choose a speech model"), noModelNoticeSeconds);
}

// Uses the hook's own wording when there is one, otherwise a general message.
void DictationFeature::dictationEngineFailure()
{
    flash(m_hooks.engineFailureNotice ? m_hooks.engineFailureNotice() : QStringLiteral("Dictation failed"),
          engineFailureNoticeSeconds);
}

} // namespace ferrick::app
