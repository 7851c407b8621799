#pragma once

#include "FerrickApp/shell/ShortcutProbes.h"
#include "FerrickCore/ShortcutEntry.h"
#include "FerrickCoreTypes/Signal.h"

#include <functional>
#include <memory>

class QWidget;

namespace ferrick::core {
class ClipboardHotkey;
class HotkeyBinding;
class HotkeyRouter;
} // namespace ferrick::core
namespace ferrick::hub {
class HubPanelModel;
}
namespace ferrick::platform {
class DefaultsStore;
class DistributedNotificationCenter;
class MainQueue;
class Pasteboard;
class PasteKeystrokeTransport;
class WindowActivation;
} // namespace ferrick::platform
namespace ferrick::clipboard {
class ClipboardCaptureService;
class ClipboardHistoryStore;
class ClipboardPanelModel;
class ClipboardPasteBack;
class ClipboardTestChannel;
class HotkeySettings;
class RowDecodeCache;
} // namespace ferrick::clipboard

namespace ferrick::app {

class AppPasteboardWriter;

/// The clipboard tab's side of the shell, built by the clipboard panel step
/// once the history store is open: the shortcut settings and the installed
/// shortcut, the pasteboard writer, the panel model, paste-back into the
/// front window, the thumbnail cache and (when armed) the test channel.
/// Destroyed before the history store and the shortcut router. Main thread.
class ClipboardPanelFeature final
{
public:
    /// The shortcut's identifier in the catalogue and the live bindings.
    static QString shortcutID() { return QStringLiteral("clipboard.open"); }

    struct Services {
        platform::MainQueue &mainQueue;
        platform::DefaultsStore &defaults;
        /// Null: nothing can be written back.
        platform::Pasteboard *pasteboard = nullptr;
        clipboard::ClipboardCaptureService *captureService = nullptr;
        /// Null: copies only, no paste keystroke.
        std::unique_ptr<platform::PasteKeystrokeTransport> keystrokes;
        /// Null: the focus is not handed back.
        std::unique_ptr<platform::WindowActivation> windows;
    };

    ClipboardPanelFeature(Services services, clipboard::ClipboardHistoryStore &store);
    ~ClipboardPanelFeature();
    ClipboardPanelFeature(const ClipboardPanelFeature &) = delete;
    ClipboardPanelFeature &operator=(const ClipboardPanelFeature &) = delete;

    clipboard::HotkeySettings &hotkeySettings() { return *m_hotkeySettings; }
    clipboard::ClipboardPanelModel &model() { return *m_model; }
    clipboard::ClipboardPasteBack &pasteBack() { return *m_pasteBack; }
    clipboard::RowDecodeCache &thumbnails() { return *m_thumbnails; }
    /// Null until installHotkey().
    core::ClipboardHotkey *hotkey() const { return m_hotkey.get(); }

    /// Puts the shortcut of the stored binding into service through `router`,
    /// which must outlive it (or releaseHotkey() be called first); `probes`
    /// word its Secure Input notice.
    void installHotkey(core::HotkeyRouter &router, std::function<void()> onTrigger, ShortcutProbes probes = {});
    void releaseHotkey();
    /// The catalogue entry for a binding.
    static core::ShortcutEntry catalogEntry(const core::HotkeyBinding &binding);

    /// Starts the test channel when the build allows it and it is armed.
    void startTestChannel(bool channelsAllowed, platform::DistributedNotificationCenter &center);
    void stopTestChannel();
    clipboard::ClipboardTestChannel *testChannel() const { return m_testChannel.get(); }

    /// The Clipboard tab's page; `onDismiss` closes the hub panel. A find
    /// request of the panel while the page shows focuses its search field.
    QWidget *makePage(std::function<void()> onDismiss, hub::HubPanelModel &panel);

private:
    Services m_services;
    std::unique_ptr<clipboard::HotkeySettings> m_hotkeySettings;
    std::unique_ptr<AppPasteboardWriter> m_writer;
    std::unique_ptr<clipboard::ClipboardPanelModel> m_model;
    std::unique_ptr<clipboard::ClipboardPasteBack> m_pasteBack;
    std::unique_ptr<clipboard::RowDecodeCache> m_thumbnails;
    core::Subscription m_thumbnailDrops;
    std::unique_ptr<clipboard::ClipboardTestChannel> m_testChannel;
    std::unique_ptr<core::ClipboardHotkey> m_hotkey;
};

} // namespace ferrick::app
