/*
 * Each choice of a row runs along one path: copy() and paste() hand start() a continuation,
 * start() asks the model to write the clipboard, and the continuation closes the panel once the
 * content is there. A paste goes on to activate the remembered window and to poll() until the
 * keystroke can go out. The choice counter drops answers that a later choice has overtaken, and
 * the waiting and closed flags tell a continuation whether the panel went away while the content
 * was read.
 */
#include "FerrickClipboard/ClipboardPasteBack.h"

#include "FerrickClipboard/ClipboardLogger.h"
#include "FerrickClipboard/ClipboardPanelModel.h"

#include "Platform/PasteKeystrokeTransport.h"
#include "Platform/WindowActivation.h"

namespace ferrick::clipboard {

ClipboardPasteBack::ClipboardPasteBack(Dependencies dependencies)
    : m_deps(std::move(dependencies))
    , m_self(std::make_shared<ClipboardPasteBack *>(this))
{
}

ClipboardPasteBack::~ClipboardPasteBack() = default;

void ClipboardPasteBack::rememberFrontWindow()
{
    if (!m_deps.windows)
        return;
    if (const std::optional<quint64> window = m_deps.windows->activeWindow())
        m_front = window;
}

bool ClipboardPasteBack::isTrusted() const
{
    // No transport means no trust, so pasteCopied() can use the transport without a null check
    // once this has returned true.
    if (!m_deps.keystrokes)
        return false;
    return m_deps.trusted ? m_deps.trusted() : m_deps.keystrokes->canPost();
}

void ClipboardPasteBack::returnFocus()
{
    // Only when no other program took the focus meanwhile (a click elsewhere
    // closes the panel too, and the clicked window keeps the focus).
    if (m_waiting)
        m_closedWhileWaiting = true;
    if (!m_deps.windows || m_deps.windows->activeWindow())
        return;
    activateFront();
}

void ClipboardPasteBack::personTurnedElsewhere()
{
    if (m_waiting)
        m_closedWhileWaiting = true;
    // With no remembered window activateFront() does nothing, so a later returnFocus() moves no
    // focus.
    m_front.reset();
}

void ClipboardPasteBack::otherWindowNamedActive(quint64 window)
{
    if (window != 0)
        m_front = window;
}

void ClipboardPasteBack::activateFront()
{
    if (m_deps.windows && m_front && !m_deps.windows->activate(*m_front)) {
        ClipboardLogger::ui().notice(QStringLiteral("the window the panel was opened from is gone"));
        m_front.reset();
    }
}

ClipboardPasteBack::Outcome ClipboardPasteBack::start(const QUuid &id, std::function<Outcome(bool copied)> copied)
{
    // An unknown id leaves the counter alone, so an earlier choice still being read goes on.
    if (!m_deps.model.row(id))
        return Outcome::NotListed;
    const quint64 choice = ++m_choice;
    // Set before the model is called, since it may answer within the call and the callback clears
    // the flag.
    m_waiting = true;
    m_closedWhileWaiting = false;
    // Shared with the callback, which may run after this function has returned. A callback that
    // ran within the call has filled it by the return below; otherwise the caller gets Copying.
    auto outcome = std::make_shared<std::optional<Outcome>>();
    std::weak_ptr<ClipboardPasteBack *> self = m_self;
    m_deps.model.copyToPasteboard(id, [self, choice, outcome, copied = std::move(copied)](bool written) {
        const auto alive = self.lock();
        // A later choice replaced this one: the model wrote nothing for it.
        if (!alive || choice != (*alive)->m_choice)
            return;
        ClipboardPasteBack &pasteBack = **alive;
        // Cleared before the continuation runs: returnFocus() in there would otherwise mark the
        // panel as closed while waiting.
        pasteBack.m_waiting = false;
        *outcome = copied(written);
        if (pasteBack.m_onOutcome)
            pasteBack.m_onOutcome(**outcome);
    });
    return outcome->value_or(Outcome::Copying);
}

ClipboardPasteBack::Outcome ClipboardPasteBack::copy(const QUuid &id, std::function<void()> dismiss)
{
    return start(id, [this, dismiss = std::move(dismiss)](bool copied) { return clickCopied(copied, dismiss); });
}

ClipboardPasteBack::Outcome ClipboardPasteBack::clickCopied(bool copied, const std::function<void()> &dismiss)
{
    if (!copied)
        return Outcome::NotCopied;
    // A paste still waiting for its window is dropped: the clipboard now holds this item, and the
    // old keystroke would paste it.
    m_poll.reset();
    // A panel that closed meanwhile is not closed again, nor the focus moved.
    if (std::exchange(m_closedWhileWaiting, false))
        return Outcome::CopiedOnly;
    if (dismiss)
        dismiss();
    returnFocus();
    return Outcome::CopiedOnly;
}

ClipboardPasteBack::Outcome ClipboardPasteBack::paste(const QUuid &id, std::function<void()> dismiss)
{
    return start(id, [this, dismiss = std::move(dismiss)](bool copied) { return pasteCopied(copied, dismiss); });
}

ClipboardPasteBack::Outcome ClipboardPasteBack::pasteCopied(bool copied, const std::function<void()> &dismiss)
{
    if (!copied)
        return Outcome::NotCopied;
    m_poll.reset();
    // The panel closed (Escape, another program) before the content came:
    // it stays on the clipboard, and nothing is typed into whatever the
    // person turned to.
    if (std::exchange(m_closedWhileWaiting, false)) {
        m_deps.model.markPasteKeyMissing(false);
        return Outcome::CopiedOnly;
    }
    if (!isTrusted()) {
        // The item is on the clipboard; the person pastes it themselves.
        m_deps.model.markPasteKeyMissing(false);
        if (dismiss)
            dismiss();
        returnFocus();
        return Outcome::CopiedOnly;
    }
    // Looked up while the panel is still open, so that a missing key can leave it open with the
    // notice.
    const std::optional<quint32> key = m_deps.keystrokes->resolvePasteKey();
    if (!key) {
        m_deps.model.markPasteKeyMissing(true);
        return Outcome::PasteKeyMissing;
    }
    m_deps.model.markPasteKeyMissing(false);
    if (dismiss)
        dismiss();
    // Not returnFocus(), which does nothing when some other program's window is active; the paste
    // needs the remembered one.
    activateFront();
    poll(m_deps.windows ? m_front : std::nullopt, *key, maxPolls);
    return Outcome::Delivering;
}

void ClipboardPasteBack::poll(std::optional<quint64> window, quint32 key, int remaining)
{
    platform::WindowActivation *windows = m_deps.windows;
    const bool focused = !windows || !window || windows->isActive(*window);
    const bool released = !windows || !windows->isKeyHeld();
    if (focused && released) {
        // Reset first, so isDelivering() is already false when the handler runs.
        m_poll.reset();
        const bool posted = m_deps.keystrokes->postPaste(key);
        delivered(posted ? PasteKeystrokeResult::Posted : PasteKeystrokeResult::PostFailed);
        return;
    }
    if (remaining <= 0) {
        m_poll.reset();
        // Typing now would paste into whatever has the focus, the panel's
        // search field included: the item stays on the clipboard instead.
        ClipboardLogger::ui().error(QStringLiteral("paste not sent: %1")
                                        .arg(focused ? QStringLiteral("a key is still held")
                                                     : QStringLiteral("the window did not take the focus back")));
        delivered(std::nullopt);
        return;
    }
    // The window is captured when the paste starts, so a change of m_front during the wait does
    // not redirect it. Keeping the task in m_poll lets a later choice drop it.
    m_poll = platform::schedule(m_deps.mainQueue, pollSeconds,
                                [this, window, key, remaining] { poll(window, key, remaining - 1); });
}

void ClipboardPasteBack::delivered(std::optional<PasteKeystrokeResult> result)
{
    if (result && *result != PasteKeystrokeResult::Posted)
        ClipboardLogger::ui().error(QStringLiteral("paste keystroke could not be sent"));
    if (m_onDelivered)
        m_onDelivered(result);
}

} // namespace ferrick::clipboard
