#include "FerrickClipboard/ClipboardPasteBack.h"

#include "FerrickClipboard/ClipboardLogger.h"
#include "FerrickClipboard/ClipboardPanelModel.h"

#include "Platform/PasteKeystrokeTransport.h"
#include "Platform/WindowActivation.h"

namespace ferrick::clipboard {

ClipboardPasteBack::ClipboardPasteBack(Dependencies dependencies)
    : m_deps(std::move(dependencies))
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
    if (!m_deps.keystrokes)
        return false;
    return m_deps.trusted ? m_deps.trusted() : m_deps.keystrokes->canPost();
}

void ClipboardPasteBack::returnFocus()
{
    // Only when no other program took the focus meanwhile (a click elsewhere
    // closes the panel too, and the clicked window keeps the focus).
    if (!m_deps.windows || m_deps.windows->activeWindow())
        return;
    activateFront();
}

void ClipboardPasteBack::personTurnedElsewhere()
{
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

bool ClipboardPasteBack::copy(const QUuid &id, const std::function<void()> &dismiss)
{
    if (!m_deps.model.copyToPasteboard(id))
        return false;
    m_poll.reset();
    if (dismiss)
        dismiss();
    returnFocus();
    return true;
}

ClipboardPasteBack::Outcome ClipboardPasteBack::paste(const QUuid &id, const std::function<void()> &dismiss)
{
    if (!m_deps.model.row(id))
        return Outcome::NotListed;
    if (!m_deps.model.copyToPasteboard(id))
        return Outcome::NotCopied;
    m_poll.reset();
    if (!isTrusted()) {
        // The item is on the clipboard; the person pastes it themselves.
        m_deps.model.markPasteKeyMissing(false);
        if (dismiss)
            dismiss();
        returnFocus();
        return Outcome::CopiedOnly;
    }
    const std::optional<quint32> key = m_deps.keystrokes->resolvePasteKey();
    if (!key) {
        m_deps.model.markPasteKeyMissing(true);
        return Outcome::PasteKeyMissing;
    }
    m_deps.model.markPasteKeyMissing(false);
    if (dismiss)
        dismiss();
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
