#include "FerrickCore/HotkeyArrivalCheck.h"

namespace ferrick::core {

HotkeyArrivalCheck::HotkeyArrivalCheck(std::function<bool()> isAccessibilityTrusted)
    : m_isAccessibilityTrusted(std::move(isAccessibilityTrusted))
{
}

void HotkeyArrivalCheck::begin()
{
    if (m_state == HotkeyArrivalState::Waiting)
        return;
    moveTo(HotkeyArrivalState::Waiting);
}

bool HotkeyArrivalCheck::noteTriggered()
{
    if (m_state != HotkeyArrivalState::Waiting)
        return false;
    moveTo(HotkeyArrivalState::Arrived);
    return true;
}

void HotkeyArrivalCheck::timedOut()
{
    if (m_state == HotkeyArrivalState::Waiting)
        moveTo(HotkeyArrivalState::DidNotArrive);
}

void HotkeyArrivalCheck::reset()
{
    if (m_state != HotkeyArrivalState::Idle)
        moveTo(HotkeyArrivalState::Idle);
}

std::optional<QString> HotkeyArrivalCheck::spokenResult() const
{
    const auto trusted = [this] { return m_isAccessibilityTrusted && m_isAccessibilityTrusted(); };
    switch (m_state) {
    case HotkeyArrivalState::Idle:
        return std::nullopt;
    case HotkeyArrivalState::Waiting:
        return QStringLiteral("Press it now…");
    case HotkeyArrivalState::Arrived:
        if (trusted())
            return QStringLiteral("It reaches Ondrel");
        return QStringLiteral("It reached this window — Ondrel doesn't have Accessibility yet, so it won't reach "
                              "other apps until you grant it in Settings");
    case HotkeyArrivalState::DidNotArrive:
        if (trusted())
            return QStringLiteral("Nothing arrived — something else on this computer is taking it");
        return QStringLiteral("Nothing arrived — Ondrel doesn't have Accessibility yet, so it can't hear shortcuts "
                              "outside its own window until you grant it in Settings");
    }
    return std::nullopt;
}

void HotkeyArrivalCheck::moveTo(HotkeyArrivalState state)
{
    m_state = state;
    if (m_onChange)
        m_onChange(state);
}

} // namespace ferrick::core
