#pragma once

#include "FerrickApp/shell/statusitem/StatusMenuPlace.h"
#include "FerrickCoreTypes/Signal.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class FocusedTextAccessibility;
class FrontApplicationObserver;
class MainQueue;
class MediaPlayers;
class Pasteboard;
class PasteKeystrokeTransport;
class SoundPlayer;
} // namespace ferrick::platform

namespace ferrick::clipboard {
class ClipboardCaptureService;
class DictationClipboardRestoreCoordinator;
class PasteboardTextCheck;
} // namespace ferrick::clipboard

namespace ferrick::stt {
class DictationSettings;
}

namespace ferrick::app {

class DictationDeliverer;
class DictationMediaPauseController;

/// Dictation's way out of Ondrel: the deliverer that pastes a transcript
/// where the person types, the media pause and the start/stop sounds around a
/// recording. Built once the dictation settings exist; reads them live.
/// Destroyed before the clipboard chain it writes through.
class DictationDeliveryFeature final
{
public:
    struct Services {
        platform::MainQueue &mainQueue;
        /// Null: the focused field is never known (every paste is tried and
        /// goes unchecked).
        std::unique_ptr<platform::FocusedTextAccessibility> focus;
        /// Null: no media pause.
        std::unique_ptr<platform::MediaPlayers> mediaPlayers;
        /// Null: no sounds.
        std::unique_ptr<platform::SoundPlayer> sounds;
        /// Null: nothing is pasted (the text is left on the clipboard).
        std::unique_ptr<platform::PasteKeystrokeTransport> keystrokes;
        platform::Pasteboard *pasteboard = nullptr;
        clipboard::ClipboardCaptureService *capture = nullptr;
        clipboard::DictationClipboardRestoreCoordinator *restore = nullptr;
        clipboard::PasteboardTextCheck *textCheck = nullptr;
        /// Names the receiving application for the joining space; null: unknown.
        platform::FrontApplicationObserver *frontApplication = nullptr;
        std::function<double()> now;
        /// Shows a short notice (text, seconds).
        std::function<void(const QString &, double)> flash;
        /// Where the status menu is, for notices that send the person there; empty: the tray.
        std::function<StatusMenuPlace()> statusMenuPlace;
        /// Asked before resuming what the dictation paused: false leaves it
        /// paused for call mode to resume after the call; empty: always resume.
        std::function<bool()> dictationMayResume;
        /// Pastes into Ondrel's own focused text field instead of posting keys;
        /// false: always post keys.
        bool usesOwnEditors = true;
    };

    DictationDeliveryFeature(Services services, const stt::DictationSettings &settings);
    ~DictationDeliveryFeature();
    DictationDeliveryFeature(const DictationDeliveryFeature &) = delete;
    DictationDeliveryFeature &operator=(const DictationDeliveryFeature &) = delete;

    DictationDeliverer &deliverer() { return *m_deliverer; }

    /// On every change of the recording state: the sound when sounds are on,
    /// and the media pause or resume.
    void recordingStateChanged(bool recording);

private:
    Services m_services;
    const stt::DictationSettings &m_settings;
    std::optional<QString> m_frontApplication;
    core::Subscription m_activation;
    std::unique_ptr<DictationDeliverer> m_deliverer;
    std::unique_ptr<DictationMediaPauseController> m_mediaPause;
};

} // namespace ferrick::app
