#include "FerrickHub/GlanceTapAction.h"

namespace ferrick::hub {

void GlanceTapAction::offer(QString text, std::function<void()> action)
{
    m_pending = Pending{std::move(text), std::move(action)};
}

std::optional<QString> GlanceTapAction::pendingText() const
{
    if (!m_pending)
        return std::nullopt;
    return m_pending->text;
}

bool GlanceTapAction::handleTap(const QString &tappedText)
{
    if (!m_pending || m_pending->text != tappedText)
        return false;
    // Cleared before the action runs, so an action that offers a new glance keeps it.
    const std::function<void()> action = std::move(m_pending->action);
    m_pending.reset();
    if (action)
        action();
    return true;
}

} // namespace ferrick::hub
