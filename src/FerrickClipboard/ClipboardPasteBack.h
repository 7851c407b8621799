#pragma once

#include "FerrickClipboard/PasteKeystroke.h"

#include "Platform/MainQueue.h"

#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class PasteKeystrokeTransport;
class WindowActivation;
} // namespace ferrick::platform

namespace ferrick::clipboard {

class ClipboardPanelModel;

/// Puts a listed item back on the clipboard for the clipboard panel and, on
/// paste, into the application the person was in. The panel takes the
/// keyboard for its search field, so the window that was active when the
/// panel opened is remembered; a paste writes the clipboard, closes the
/// panel, activates that window again, waits (bounded) until it has the focus
/// and every key but the modifiers is released (the Return that asked for the
/// paste), and only then sends the paste keystroke. When the window does not
/// come back in time nothing is typed: the item stays on the clipboard.
///
/// The item's content is read away from the main thread (the model's copy
/// back), so the panel closes and the keystroke follows once it has come.
/// Only the last row chosen is written and pasted, once; a panel closed
/// before the content came keeps it on the clipboard without typing it.
/// Main thread only.
class ClipboardPasteBack final
{
public:
    /// Focus checks run this often while a paste waits…
    static constexpr double pollSeconds = 0.01;
    /// …at most this many times (1.5 s).
    static constexpr int maxPolls = 150;

    enum class Outcome {
        NotListed,       ///< the id is not among the rows; nothing happened
        Copying,         ///< the content is on its way; the rest follows when it comes
        NotCopied,       ///< the copy back failed; the panel stays open
        PasteKeyMissing, ///< copied, but no key pastes on this keyboard map; the panel stays open with the notice
        CopiedOnly,      ///< copied and closed; synthetic keys are not allowed, so nothing is typed
        Delivering,      ///< copied and closed; the keystroke follows once the window has the focus back
    };

    struct Dependencies {
        ClipboardPanelModel &model;
        platform::MainQueue &mainQueue;
        /// Null: no synthetic keys (copies only).
        platform::PasteKeystrokeTransport *keystrokes = nullptr;
        /// Null: the focus is not handed back; the keystroke goes out once keys are released.
        platform::WindowActivation *windows = nullptr;
        /// Whether Ondrel may send synthetic keys; empty: when the transport can post.
        std::function<bool()> trusted;
    };

    explicit ClipboardPasteBack(Dependencies dependencies);
    ~ClipboardPasteBack();
    ClipboardPasteBack(const ClipboardPasteBack &) = delete;
    ClipboardPasteBack &operator=(const ClipboardPasteBack &) = delete;

    /// Notes the active window of another program (the panel is about to take
    /// the keyboard). Keeps the previous one when Ondrel's own window is active.
    void rememberFrontWindow();
    std::optional<quint64> rememberedWindow() const { return m_front; }

    /// Return in the panel: copy back, close with `dismiss`, then paste.
    /// Copying while the content is read; the outcome at once when the model
    /// copies in place. Every outcome also goes to the outcome handler.
    Outcome paste(const QUuid &id, std::function<void()> dismiss);
    /// A click on a row: copy back and, when that worked, close and hand the
    /// focus back; no keystroke. The outcome as paste() gives it (CopiedOnly
    /// when it was copied).
    Outcome copy(const QUuid &id, std::function<void()> dismiss);
    /// Hands the focus back to the remembered window (Escape, a copy), unless
    /// another program's window is active by now.
    void returnFocus();
    /// The panel closed because the person turned to another program (a
    /// click outside it, another program becoming active): the focus stays
    /// where they put it. A click outside reaches Ondrel before the window
    /// manager has moved the focus, so the panel may still be the active
    /// window then; handing the focus back would undo the person's own
    /// switch. Nothing is handed back until the panel opens again.
    void personTurnedElsewhere();
    /// The window manager named another program's `window` active (a click,
    /// a switch; reports arrive in the order the window manager made them).
    /// That is where the person chose to be last, so the focus goes back
    /// there rather than to the window the panel was opened from: a program
    /// clicked as the panel opened may be named only after the panel asked
    /// for the keyboard, and the panel then stays open holding it.
    void otherWindowNamedActive(quint64 window);

    bool isDelivering() const { return m_poll.isScheduled(); }
    /// Called with the outcome of every paste and copy once it is known.
    void setOnOutcome(std::function<void(Outcome)> handler) { m_onOutcome = std::move(handler); }
    /// Called when a paste that was Delivering ends: the keystroke's result,
    /// or none when the window did not take the focus back in time.
    void setOnDelivered(std::function<void(std::optional<PasteKeystrokeResult>)> handler)
    {
        m_onDelivered = std::move(handler);
    }

private:
    /// Starts the model's copy back of `id`; `copied` follows with its result
    /// unless another choice came first.
    Outcome start(const QUuid &id, std::function<Outcome(bool copied)> copied);
    Outcome pasteCopied(bool copied, const std::function<void()> &dismiss);
    Outcome clickCopied(bool copied, const std::function<void()> &dismiss);
    bool isTrusted() const;
    void activateFront();
    void poll(std::optional<quint64> window, quint32 key, int remaining);
    void delivered(std::optional<PasteKeystrokeResult> result);

    Dependencies m_deps;
    std::optional<quint64> m_front;
    platform::ScheduledTask m_poll;
    std::function<void(std::optional<PasteKeystrokeResult>)> m_onDelivered;
    std::function<void(Outcome)> m_onOutcome;
    /// Counts choices; only the last one's content is acted on.
    quint64 m_choice = 0;
    bool m_waiting = false;
    /// The panel closed while the content was on its way.
    bool m_closedWhileWaiting = false;
    std::shared_ptr<ClipboardPasteBack *> m_self;
};

} // namespace ferrick::clipboard
