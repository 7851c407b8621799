#pragma once

#include "FerrickSTT/CaretNeighbor.h"
#include "FerrickSTT/DictationDelivery.h"
#include "FerrickSTT/DictationJoinSpacer.h"

#include "FerrickApp/shell/statusitem/StatusMenuPlace.h"
#include "Platform/FocusedTextAccessibility.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class MainQueue;
class Pasteboard;
class PasteKeystrokeTransport;
} // namespace ferrick::platform

namespace ferrick::clipboard {
class ClipboardCaptureService;
class DictationClipboardRestoreCoordinator;
class PasteboardTextCheck;
} // namespace ferrick::clipboard

namespace ferrick::stt {
class DictationSettings;
class PasteVerificationTracker;
} // namespace ferrick::stt

namespace ferrick::app {

/// Puts a finished, corrected dictation where the person is typing: saves
/// their clipboard, writes the text (concealed, kept out of clipboard history,
/// unless it is to stay on the clipboard), reads the focused field, adds the
/// joining space, plans the delivery, pastes (Shift+Insert, or the own
/// editor's paste), presses Return when asked, checks over the next second
/// that the text arrived and puts the person's clipboard back. Main thread;
/// nothing waits on another application.
///
/// The last delivered transcript stays in memory for the life of the process,
/// so a paste that could not be checked (an application that exposes no
/// accessibility) never makes the text vanish: `copyLastTranscript()` puts it
/// back on the clipboard, and the person is told when a paste went unchecked.
class DictationDeliverer final
{
public:
    /// Ondrel's own text views, when one of them may hold the keyboard.
    struct OwnEditor {
        /// Whether one of Ondrel's text views has the keyboard.
        std::function<bool()> holdsKeyboard;
        /// Puts the text at that view's caret, in place of any selection;
        /// false when it declined (read-only, or no longer focused).
        std::function<bool(const QString &)> insert;
        /// That view's text and caret.
        std::function<stt::CaretNeighbor()> caret;
    };

    struct Dependencies {
        platform::MainQueue &mainQueue;
        const stt::DictationSettings &settings;
        platform::FocusedTextAccessibility &focus;
        /// The paste and Return keystrokes; null: nothing can be posted.
        platform::PasteKeystrokeTransport *keystrokes = nullptr;
        /// Plain writes; null: with no coordinator either, nothing is written.
        platform::Pasteboard *pasteboard = nullptr;
        /// Keeps the dictated text out of clipboard history; null: not kept out.
        clipboard::ClipboardCaptureService *capture = nullptr;
        /// Saves and restores the person's clipboard; null: plain writes, no restore.
        clipboard::DictationClipboardRestoreCoordinator *restore = nullptr;
        /// Whether the clipboard still holds the text after a failed paste; null: unknown.
        clipboard::PasteboardTextCheck *textCheck = nullptr;
        /// Whether synthetic keystrokes may be posted; empty: the transport says.
        std::function<bool()> canPostKeystrokes;
        /// Seconds since 1970.
        std::function<double()> now;
        /// Shows a short notice (text, seconds).
        std::function<void(const QString &, double)> flash;
        OwnEditor ownEditor;
        /// Ondrel's own identifier and the front application's (none: unknown).
        QString ownBundleID;
        std::function<std::optional<QString>()> frontmostBundleID;
        /// Where the status menu is, for notices that send the person there; empty: the tray.
        std::function<StatusMenuPlace()> statusMenuPlace;
    };

    /// Seconds a notice of this road stays.
    static constexpr double noticeSeconds = 6.0;
    /// How long one look at the focused field may take.
    static constexpr double focusReadSeconds = 0.5;
    /// Unhurried restore for a paste without checks.
    static constexpr double defaultRestoreDelaySeconds = 0.45;
    /// After the last check is asked, its answer may take `focusReadSeconds`
    /// more: the restore decision waits for it, plus a little.
    static constexpr double restoreMarginSeconds = 0.1 + focusReadSeconds;

    /// Shown when a paste could not be checked: the status menu's "Copy Last
    /// Dictation" has the text, and the notice says where that menu is.
    static QString unverifiedNotice(StatusMenuPlace place = StatusMenuPlace::Tray);

    explicit DictationDeliverer(Dependencies dependencies);
    ~DictationDeliverer();
    DictationDeliverer(const DictationDeliverer &) = delete;
    DictationDeliverer &operator=(const DictationDeliverer &) = delete;

    /// Delivers a finished transcript with the current settings. `done` gets
    /// the outcome on the main thread; the caller shows its spokenNotice().
    /// Saving the clipboard (up to 3 s) and reading the focus (up to 0.5 s)
    /// run at the same time before anything is written.
    void deliverTranscript(const QString &text, std::function<void(const stt::DictationDeliveryOutcome &)> done = {});

    /// The synchronous part once the focus is known: write, plan, paste,
    /// schedule the checks and the restore. `text` is final (joining space
    /// included).
    stt::DictationDeliveryOutcome deliver(const QString &text, const stt::DictationDelivery &delivery,
                                          const platform::FocusedTextReading &reading);

    /// The last transcript delivered in this run; none before the first.
    const std::optional<QString> &lastTranscript() const { return m_lastTranscript; }
    /// Writes the last transcript to the clipboard as a plain copy; false when
    /// there is none or no clipboard.
    bool copyLastTranscript();

    stt::DictationJoinSpacer &joinSpacer() { return m_spacer; }

private:
    struct Verification;
    void verifyPasteLanded(const QString &text, std::optional<QString> before,
                           std::shared_ptr<stt::PasteVerificationTracker> tracker);
    void runCheck(const std::shared_ptr<Verification> &verification);
    void pasteFailed(const QString &text);
    void pressReturn();
    bool writePlain(const QString &text);
    stt::CaretNeighbor caretFrom(const platform::FocusedTextReading &reading) const;

    Dependencies m_deps;
    stt::DictationJoinSpacer m_spacer;
    std::optional<QString> m_lastTranscript;
    std::shared_ptr<DictationDeliverer *> m_self;
};

} // namespace ferrick::app
