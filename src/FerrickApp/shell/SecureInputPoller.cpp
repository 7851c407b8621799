/*
 * Watches for secure input turning on and flashes a notice about it. start() subscribes to changes
 * where the probe offers that, and also sets a timer. Both paths end in tick(), which feeds the
 * reading to the edge detector and builds a notice only when that fires.
 */
#include "FerrickApp/shell/SecureInputPoller.h"

#include "FerrickCore/SecureEventInputNotice.h"
#include "Platform/Logger.h"

namespace ferrick::app {

namespace {

const platform::Logger &pollLog()
{
    static const platform::Logger log(QStringLiteral("app.ferrick"), QStringLiteral("secure-input"));
    return log;
}

} // namespace

SecureInputPoller::SecureInputPoller(Inputs inputs)
    : m_in(std::move(inputs))
{
}

void SecureInputPoller::start()
{
    if (isRunning())
        return;
    // The subscription and the task die with the poller, so `this` is alive
    // whenever they call.
    if (m_in.probes.observeSecureInput)
        m_changes = m_in.probes.observeSecureInput([this] { tick(); });
    schedule();
}

void SecureInputPoller::stop()
{
    m_task.reset();
    m_changes.reset();
}

void SecureInputPoller::schedule()
{
    // With a live subscription this runs once, 1.5 s after the start, and catches secure input
    // that was already on; without one it reschedules itself after each look.
    m_task = platform::schedule(m_in.mainQueue, pollSeconds, [this] {
        tick();
        // A probe that tells of its changes needs no second look.
        if (!m_changes.isActive())
            schedule();
    });
}

std::optional<QString> SecureInputPoller::tick()
{
    const bool enabled = m_in.probes.secureInputEnabled && m_in.probes.secureInputEnabled();
    // Read before fired() takes the new reading, so the test below compares with the previous
    // look.
    const bool wasEnabled = m_edges.wasEnabled;
    if (!m_edges.fired(enabled)) {
        if (wasEnabled && !enabled)
            pollLog().notice(QStringLiteral("secure input off: shortcuts reach Ondrel again"));
        return std::nullopt;
    }
    const std::optional<QString> front = m_in.probes.frontmostAppName ? m_in.probes.frontmostAppName() : std::nullopt;
    const auto notice = core::SecureEventInputNotice::make(true, front);
    std::optional<QString> text;
    if (m_in.hasClipboardShortcut && m_in.hasClipboardShortcut())
        text = notice.notice(QStringLiteral("Clipboard history"));
    if (!text)
        text = notice.broadNotice();
    if (!text)
        return std::nullopt;
    pollLog().notice(QStringLiteral("secure input notice: %1").arg(*text));
    // Without a flash callback the text is still logged and returned.
    if (m_in.flash)
        m_in.flash(*text, noticeSeconds);
    return text;
}

} // namespace ferrick::app
