#pragma once

#include "FerrickApp/dictation/DictationHandOffQueue.h"
#include "FerrickSTT/RecordingLengthWarningEdge.h"
#include "FerrickSTT/STTRecordingPolicy.h"
#include "FerrickSTT/TranscriptionModelCatalog.h"

#include "Platform/MainQueue.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::app {

/// The shell's share of dictation: turns the dictation shortcut, the trigger
/// monitors, the status menu and Escape into start, stop and cancel requests;
/// checks that a speech model is chosen and asks for the microphone before a
/// recording starts; keeps the recording glance line and the recording-length
/// tick (a warning shortly before the limit, a stop at it); hands each finished
/// transcript on (clipboard snapshot, clean-up, history, delivery, notice), one
/// hand-off at a time; and shows the notices for an empty recording, a missing
/// model and an engine failure.
///
/// It touches the world only through `Hooks`, which the composition root fills
/// from the speech controller, the permission coordinator, the glance, the
/// dictation settings and the delivery. An empty hook means "that part is not
/// there": no recorder (nothing starts, stops or cancels), no microphone
/// request (nothing starts), no snapshot (the hand-off goes on at once), and so
/// on. Main thread only.
class DictationFeature final
{
public:
    /// The shortcut's identifier in the catalogue and the live bindings.
    static QString shortcutID() { return QStringLiteral("dictation.toggle"); }
    /// The glance line while a recording runs.
    static QString recordingLineText() { return QStringLiteral("\u23FA Recording\u2026"); }
    static QString emptyRecordingNotice() { return QStringLiteral("Didn't catch anything \u2014 try again"); }
    static QString noMicrophoneNotice() { return QStringLiteral("No microphone connected \u2014 nothing to record"); }

    /// What a delivery reports back to the hand-off.
    struct DeliveryReport {
        /// The sentence to flash for 6 s (the text was left on the clipboard);
        /// none when the text was pasted.
        std::optional<QString> notice;
        /// The text stayed on the clipboard because keystrokes could not be
        /// sent: Accessibility is asked for, once per run.
        bool lackedAccessibility = false;
        /// How the delivery ended, in words (for the test channel).
        QString outcome;
    };

    struct Hooks {
        // The speech controller; all four set, or none.
        std::function<bool()> isRecording;
        std::function<void()> startRecording;
        std::function<void()> stopRecording;
        std::function<void()> cancelRecording;

        /// Whether the shortcut itself toggles (toggle trigger mode); the hold
        /// and automatic modes act through their monitors.
        std::function<bool()> shortcutToggles;
        /// Whether the dictation module is switched on (empty: on).
        std::function<bool()> isModuleOn;
        /// Whether a shortcut recorder listens somewhere in Ondrel.
        std::function<bool()> isShortcutBeingRecorded;
        /// Whether the settings' dictation-shortcut check took this press.
        std::function<bool()> shortcutArrivalCheckTook;
        /// The test channel notes each arrival at the shortcut handler.
        std::function<void()> noteShortcutArrival;
        /// Whether a trigger monitor still holds the chord (hold-to-speak held
        /// or the automatic trigger pressed or latched).
        std::function<bool()> isTriggerEngaged;
        /// Ends the automatic trigger (its stop comes back through triggerStop).
        std::function<void()> resetAutomaticTrigger;

        /// Which model dictation would use now.
        std::function<stt::ModelResolution()> resolveModel;
        /// Asks for the microphone; `onGranted` runs once it is granted.
        std::function<void(std::function<void()> onGranted)> requestMicrophone;
        /// Asks for Accessibility (after a paste failed for the lack of it).
        std::function<void()> requestAccessibility;

        /// Sets or clears the glance's recording line and redraws the glance
        /// and the status item (recording when a line is given).
        std::function<void(std::optional<QString> line)> setRecordingLine;
        /// Shows a text in the compact hub for a while.
        std::function<void(const QString &text, double seconds)> flash;
        /// Opens the hub panel on the dictation tab.
        std::function<void()> showDictationTab;
        /// Start and stop sounds and the media pause of a recording.
        std::function<void(bool isRecording)> recordingSideEffects;

        /// Takes the person's clipboard aside before a delivery; calls `ready`
        /// when it may go on (always, also when the snapshot failed).
        std::function<void(std::function<void()> ready)> prepareSnapshot;
        /// Filler words, corrections and snippets, in that order.
        std::function<QString(const QString &text)> polish;
        /// Writes the final text to the history when the person keeps one.
        std::function<void(const QString &text)> recordHistory;
        /// Puts the text into the front application; `done` once it is there
        /// or left on the clipboard (and the clipboard restored when due).
        std::function<void(const QString &text, std::function<void(DeliveryReport)> done)> deliver;
        /// The text flashed after an engine failure (points to the kept
        /// recording); empty: "Dictation failed".
        std::function<QString()> engineFailureNotice;
        /// Lists the kept recordings again (after a missing model).
        std::function<void()> refreshRecoveredRecordings;
    };

    DictationFeature(platform::MainQueue &mainQueue, std::function<double()> now, Hooks hooks,
                     stt::STTRecordingPolicy policy = stt::STTRecordingPolicy::defaultPolicy());
    ~DictationFeature();
    DictationFeature(const DictationFeature &) = delete;
    DictationFeature &operator=(const DictationFeature &) = delete;

    /// Replaces the hooks (the composition root fills them in as parts start).
    Hooks &hooks() { return m_hooks; }

    // Entry points.
    /// The dictation shortcut was pressed.
    void shortcutPressed();
    /// Toggle mode: stops a running recording, else starts one once a model is
    /// chosen and the microphone granted.
    void toggleDictation();
    /// `onStart` of the hold-to-speak and automatic triggers.
    void startDictationIfIdle();
    /// `onStop` of both trigger monitors: stops (and transcribes) a recording.
    void triggerStop();
    /// Escape and a switched-off module: the automatic trigger is reset (its
    /// stop transcribes what it recorded), then a recording still running is
    /// discarded.
    void cancelDictationIfRecording();
    /// An Escape key-down. True when it acted (a recording ran), so a window
    /// of Ondrel swallows it; otherwise the key goes where it was going.
    bool escapePressed();
    /// The status menu's dictation item.
    void menuItemClicked();

    /// True when a usable model is chosen; otherwise tells the person, opens
    /// the dictation tab and answers false.
    bool offerAModelIfThereIsNone();

    // Speech controller callbacks.
    void recordingChanged(bool isRecording);
    /// Queues the hand-off of a finished transcript behind the ones before it;
    /// `delivered` (optional) gets the delivery's outcome in words once it is
    /// done (empty when nothing delivers).
    void transcriptReady(const QString &text, std::function<void(const QString &outcome)> delivered = {});
    void dictationEmpty();
    void dictationNoModel();
    void dictationEngineFailure();
    /// The recording could not start: the sound server has no microphone.
    void noMicrophone();

    // Observation.
    bool isRecording() const;
    bool hasRecorder() const;
    int transcriptsHandled() const { return m_transcriptsHandled; }
    bool askedAccessibility() const { return m_askedAccessibility; }
    bool isTrackingRecordingLength() const { return m_recordingStartedAt.has_value(); }
    DictationHandOffQueue &handOffs() { return m_handOffs; }

private:
    void startRecordingNow();
    void stopAndClear();
    void trackRecordingLength(bool isRecording);
    /// The recording line in the glance; empty: none.
    void showRecordingLine(std::optional<QString> line);
    void recordingLengthTick();
    void handleTranscript(const QString &text, DictationHandOffQueue::Finished finished,
                          std::function<void(const QString &outcome)> delivered);
    bool moduleOn() const;
    void flash(const QString &text, double seconds) const;

    platform::MainQueue &m_mainQueue;
    std::function<double()> m_now;
    Hooks m_hooks;
    stt::STTRecordingPolicy m_policy;
    DictationHandOffQueue m_handOffs;
    std::optional<double> m_recordingStartedAt;
    /// Whether the glance shows the recording line.
    bool m_showsRecordingLine = false;
    stt::RecordingLengthWarningEdge m_warningEdge;
    platform::ScheduledTask m_lengthTimer;
    int m_transcriptsHandled = 0;
    bool m_askedAccessibility = false;
    std::shared_ptr<DictationFeature *> m_alive;
};

} // namespace ferrick::app
