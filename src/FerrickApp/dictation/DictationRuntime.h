#pragma once

#include "FerrickApp/dictation/DictationFeature.h"
#include "FerrickApp/shell/FileChooser.h"
#include "FerrickApp/shell/ShortcutProbes.h"
#include "FerrickApp/dictation/FileTranscriptionCoordinator.h"
#include "FerrickCore/ShortcutEntry.h"
#include "FerrickSTT/LiveDictationReader.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::core {
class ClipboardHotkey;
class HotkeyBinding;
class HotkeyRouter;
} // namespace ferrick::core
namespace ferrick::platform {
class DefaultsStore;
class DistributedNotificationCenter;
class MainQueue;
} // namespace ferrick::platform
namespace ferrick::stt {
class AutomaticTriggerMonitor;
class DictationHistoryDatabase;
class DictationHistoryStore;
class DictationSettings;
class FileTranscriber;
class RecoveredRecordings;
class HoldToSpeakMonitor;
class STTHotkeySettings;
class STTTestChannel;
class SpeechController;
class SystemCleanupModel;
class WhisperSTTReader;
} // namespace ferrick::stt

namespace ferrick::app {

/// The objects a dictation runs on, as the running application holds them (the
/// feature's assembly, `DictationShellAssembly`, owns this and wires it into
/// the shell), over the dictation settings
/// and shortcut it is given: the reader and the speech controller over the microphone, the
/// dictation shortcut and the hold-to-speak or automatic trigger on the shared
/// shortcut router, the history store (opened on first need), the test channel
/// when armed, and the shell's operations (`DictationFeature`) wired to them.
/// Without a reader or a data folder nothing records, and the shortcut only
/// says what is missing. Main thread; destroyed before the router.
class DictationRuntime final
{
public:
    struct Inputs {
        platform::MainQueue &mainQueue;
        platform::DefaultsStore &defaults;
        /// Wall-clock seconds since 1970 (history dates).
        std::function<double()> now;
        core::HotkeyRouter &router;
        /// The one dictation preferences and shortcut of the process; both
        /// must outlive the assembly.
        stt::DictationSettings &settings;
        stt::STTHotkeySettings &hotkeySettings;
        /// The data folder (speech models, the recording spool); empty: none.
        QString dataDirectory;
        /// Which installed model serves the chosen one; empty: the catalogue's
        /// resolution over the data folder.
        std::function<stt::ModelResolution(const std::optional<stt::TranscriptionModelID> &)> resolveInstalled;
        /// The application folder, where the speech programs lie.
        QString bundlePath;
        bool testChannelsAllowed = false;
        /// What the shortcut and the trigger monitors word their Secure Input
        /// notice from (either may be empty: never on, no name).
        ShortcutProbes shortcutProbes;
        platform::DistributedNotificationCenter *notifications = nullptr;
        /// Builds the reader over the microphone; empty, or null from it: no
        /// recorder.
        std::function<std::shared_ptr<stt::WhisperSTTReader>(stt::LiveDictationReader::Inputs)> makeReader;
        /// The shell's side (glance, flashes, permissions, module switch,
        /// shortcut recorders, delivery); the assembly fills in the rest.
        DictationFeature::Hooks shellHooks;
        /// File transcription's side in the shell (each may be empty): the
        /// compact hub's progress line, a warning window, the clipboard and the
        /// file chooser.
        std::function<void(std::optional<QString> line)> setFileTranscriptionLine;
        std::function<void(const QString &title, const QString &message)> alert;
        std::function<void(const QString &text)> copyText;
        std::unique_ptr<FileChooser> fileChooser;
        /// Stores a text as a new note; true when stored. Empty, or false from
        /// it: the text of a file or a kept recording goes to the clipboard.
        std::function<bool(const QString &text)> saveNote;
        /// The same away from the main thread, for a file's transcript: the
        /// answer comes back on the main thread; also a kept recording's text. Empty: `saveNote` serves.
        std::function<void(const QString &text, std::function<void(bool stored)> stored)> saveNoteInBackground;
    };

    explicit DictationRuntime(Inputs inputs);
    ~DictationRuntime();
    DictationRuntime(const DictationRuntime &) = delete;
    DictationRuntime &operator=(const DictationRuntime &) = delete;

    DictationFeature &feature() { return *m_feature; }
    stt::DictationSettings &settings() { return *m_settings; }
    stt::STTHotkeySettings &hotkeySettings() { return *m_hotkeySettings; }
    /// Null without a recorder.
    stt::SpeechController *controller() const { return m_controller.get(); }
    /// Null until installShortcut().
    core::ClipboardHotkey *hotkey() const { return m_hotkey.get(); }
    stt::HoldToSpeakMonitor *holdToSpeak() const { return m_holdToSpeak.get(); }
    stt::AutomaticTriggerMonitor *automaticTrigger() const { return m_automaticTrigger.get(); }
    /// Whether the speech programs shipped with this build.
    bool isEngineAvailable() const { return m_engineAvailable; }
    /// The one file recogniser (files a person picks, kept recordings, the
    /// test channel's files).
    stt::FileTranscriber &fileTranscriber() { return *m_fileTranscriber; }
    FileTranscriptionCoordinator &fileTranscription() { return *m_fileTranscription; }
    /// Kept recordings of failed dictations; null without a recorder.
    stt::RecoveredRecordings *recoveredRecordings() const { return m_recovered.get(); }

    /// Lists the kept recordings, sweeps them daily and tells the person when
    /// some wait to be recognised again (a launch step).
    void installRecordingRecovery();

    /// Logs whether the dictation shortcut reaches every application or only
    /// Ondrel's own windows (the key grab does not run).
    void noteShortcutReach() const;

    /// Puts the dictation shortcut of the stored binding into service; the
    /// shortcut calls `DictationFeature::shortcutPressed`.
    void installShortcut();
    void releaseShortcut();
    /// The Secure Input notice of the trigger in service (the shortcut in the
    /// toggle mode, else the hold-to-speak or automatic monitor) for the
    /// shortcut named `shortcutName`; none while Secure Input is off or no
    /// trigger is in service.
    std::optional<QString> secureInputNotice(const QString &shortcutName) const;
    /// The shortcut changed: the installed one takes the new chord and the
    /// trigger monitors are rebuilt for it.
    void shortcutRebound(bool moduleOn);
    static core::ShortcutEntry catalogEntry(const core::HotkeyBinding &binding);

    /// Rebuilds the hold-to-speak or automatic trigger for the current mode;
    /// none in toggle mode or while the module is off.
    void installHoldToSpeakIfChosen(bool moduleOn);
    void removeHoldToSpeakMonitors();

    /// The history store, opened on first need; null when it cannot open
    /// (tried again next time).
    stt::DictationHistoryStore *historyStore();
    /// The clean-up model that dictation and file transcription share.
    const std::shared_ptr<stt::SystemCleanupModel> &cleanupModel() const { return m_cleanupModel; }
    /// Adds a text to the history off the main thread; a failure is logged
    /// and told to the person in a notice (`historyMissedNotice`).
    void recordInHistory(const QString &text);
    static QString historyMissedNotice(const QString &reason);

    /// Ends everything that runs: the test channel, a recording (discarded),
    /// the trigger monitors and the shortcut.
    void stop();

private:
    void buildRecorder(const std::function<std::shared_ptr<stt::WhisperSTTReader>(stt::LiveDictationReader::Inputs)> &makeReader);
    void fillHooks(DictationFeature::Hooks &hooks);
    void buildFileTranscription(Inputs &inputs);
    void wireTestChannelHooks();
    void buildRecordingRecovery();
    /// Corrections and snippets only: a file's text gets no filler removal.
    QString polishFileText(const QString &text) const;
    void tellHistoryMissed(const QString &reason);
    QString polish(const QString &text) const;
    /// The settings, for readers that must see nothing once this is gone.
    std::weak_ptr<const stt::DictationSettings> settingsWhileAlive() const;

    platform::MainQueue &m_mainQueue;
    platform::DefaultsStore &m_defaults;
    std::function<double()> m_now;
    core::HotkeyRouter &m_router;
    ShortcutProbes m_shortcutProbes;
    QString m_dataDirectory;
    std::function<stt::ModelResolution(const std::optional<stt::TranscriptionModelID> &)> m_resolveInstalled;
    QString m_bundlePath;
    bool m_testChannelsAllowed = false;
    platform::DistributedNotificationCenter *m_notifications = nullptr;
    bool m_engineAvailable = false;

    stt::DictationSettings *m_settings;
    stt::STTHotkeySettings *m_hotkeySettings;
    std::shared_ptr<stt::SystemCleanupModel> m_cleanupModel;
    std::shared_ptr<stt::WhisperSTTReader> m_reader;
    std::unique_ptr<stt::SpeechController> m_controller;
    std::unique_ptr<stt::DictationHistoryDatabase> m_historyDatabase;
    std::unique_ptr<stt::DictationHistoryStore> m_history;
    std::unique_ptr<DictationFeature> m_feature;
    std::unique_ptr<FileChooser> m_fileChooser;
    std::unique_ptr<stt::FileTranscriber> m_fileTranscriber;
    std::unique_ptr<FileTranscriptionCoordinator> m_fileTranscription;
    std::unique_ptr<stt::RecoveredRecordings> m_recovered;
    std::function<void(const QString &text)> m_copyText;
    /// Stores a text as a new note and answers on the main thread (off it
    /// where the shell gives a background save).
    std::function<void(const QString &text, std::function<void(bool stored)> stored)> m_saveNote;
    std::unique_ptr<stt::STTTestChannel> m_testChannel;
    std::unique_ptr<core::ClipboardHotkey> m_hotkey;
    std::unique_ptr<stt::HoldToSpeakMonitor> m_holdToSpeak;
    std::unique_ptr<stt::AutomaticTriggerMonitor> m_automaticTrigger;
    bool m_toldCannotKeep = false;
    std::shared_ptr<DictationRuntime *> m_alive;
};

} // namespace ferrick::app
