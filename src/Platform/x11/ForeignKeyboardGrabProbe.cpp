#include "Platform/x11/ForeignKeyboardGrabProbe.h"

#include "Platform/MainQueue.h"

namespace ferrick::platform {

struct ForeignKeyboardGrabProbe::State {
    bool heldElsewhere = false;
};

ForeignKeyboardGrabProbe::ForeignKeyboardGrabProbe(MainQueue &mainQueue)
    : m_mainQueue(mainQueue)
    , m_state(std::make_shared<State>())
{
}

ForeignKeyboardGrabProbe::~ForeignKeyboardGrabProbe() = default;

void ForeignKeyboardGrabProbe::noteHeldElsewhere(bool heldElsewhere)
{
    m_mainQueue.post([weak = std::weak_ptr<State>(m_state), heldElsewhere] {
        if (const auto state = weak.lock())
            state->heldElsewhere = heldElsewhere;
    });
}

bool ForeignKeyboardGrabProbe::isSecureEventInputEnabled() const
{
    return m_state->heldElsewhere;
}

} // namespace ferrick::platform
