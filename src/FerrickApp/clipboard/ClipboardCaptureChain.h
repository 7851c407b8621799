#pragma once

#include "FerrickClipboard/FrontmostApplication.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace ferrick::platform {
class ApplicationDirectory;
class DefaultsStore;
class FrontApplicationObserver;
class MainQueue;
class Pasteboard;
} // namespace ferrick::platform

namespace ferrick::clipboard {
class ClipboardCaptureService;
class ClipboardHistoryStore;
class DictationClipboardRestoreCoordinator;
class IgnoreListStore;
class PasteboardObserver;
class PasteboardTextCheck;
} // namespace ferrick::clipboard

namespace ferrick::app {

/// The clipboard's capture side, built by the clipboard chain step once the
/// history store is open: the ignore list, front-application tracking and
/// writer identification, the capture service, the pasteboard observer that
/// feeds it, dictation's restore coordinator and the clipboard text check.
/// Destroyed before the store it writes to.
class ClipboardCaptureChain final
{
public:
    struct Services {
        platform::Pasteboard &pasteboard;
        /// Names the front application and the copy's writer; null: none.
        platform::ApplicationDirectory *applications = nullptr;
        platform::FrontApplicationObserver &frontApplication;
        platform::MainQueue &mainQueue;
        platform::DefaultsStore &defaults;
        qint64 ownProcessId = 0;
    };

    /// `afterCapture` runs on the main thread after each observed change has
    /// been captured (the delegate syncs the hub content there).
    ClipboardCaptureChain(Services services, clipboard::ClipboardHistoryStore &store,
                          std::function<void()> afterCapture);
    ~ClipboardCaptureChain();
    ClipboardCaptureChain(const ClipboardCaptureChain &) = delete;
    ClipboardCaptureChain &operator=(const ClipboardCaptureChain &) = delete;

    /// Starts polling the clipboard.
    void start();
    /// Stops polling and clears the image callback; reads in flight end on
    /// their own and store nothing after the chain is gone.
    void stop();

    clipboard::ClipboardCaptureService &captureService();
    clipboard::PasteboardObserver &observer();
    clipboard::IgnoreListStore &ignoreList();
    clipboard::DictationClipboardRestoreCoordinator &restoreCoordinator();
    clipboard::PasteboardTextCheck &textCheck();
    /// The last application other than Ondrel that came to the front.
    clipboard::FrontmostApplication frontmost() const;

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};

} // namespace ferrick::app
