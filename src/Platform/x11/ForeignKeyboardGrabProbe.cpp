#include "Platform/x11/ForeignKeyboardGrabProbe.h"

#include "Platform/MainQueue.h"

namespace ferrick::platform {

struct ForeignKeyboardGrabProbe::State {
    bool heldElsewhere = false;
};

ForeignKeyboardGrabProbe::ForeignKeyboardGrabProbe(MainQueue &mainQueue, std::function<bool()> ownsKeyboard)
    : m_mainQueue(mainQueue)
    , m_ownsKeyboard(std::move(ownsKeyboard))
    , m_state(std::make_shared<State>())
{
}

ForeignKeyboardGrabProbe::~ForeignKeyboardGrabProbe() = default;

void ForeignKeyboardGrabProbe::noteHeldElsewhere(bool heldElsewhere)
{
    // Whether Ondrel's own menu held the keyboard is asked when the conclusion
    // lands, while that menu is still open, not at a later poll.
    m_mainQueue.post([weak = std::weak_ptr<State>(m_state), ownsKeyboard = m_ownsKeyboard, heldElsewhere] {
        if (const auto state = weak.lock())
            state->heldElsewhere = heldElsewhere && !(ownsKeyboard && ownsKeyboard());
    });
}

bool ForeignKeyboardGrabProbe::isSecureEventInputEnabled() const
{
    return m_state->heldElsewhere;
}

} // namespace ferrick::platform
