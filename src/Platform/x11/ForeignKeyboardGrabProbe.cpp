/*
 * Carries a yes-or-no conclusion from the reporting thread through the main queue into shared
 * state, and signals observers only when the value flips.
 */
#include "Platform/x11/ForeignKeyboardGrabProbe.h"

#include "Platform/MainQueue.h"

namespace ferrick::platform {

struct ForeignKeyboardGrabProbe::State {
    bool heldElsewhere = false;
    core::Signal<> changed;
};

ForeignKeyboardGrabProbe::ForeignKeyboardGrabProbe(MainQueue &mainQueue)
    : m_mainQueue(mainQueue)
    , m_state(std::make_shared<State>())
{
}

ForeignKeyboardGrabProbe::~ForeignKeyboardGrabProbe() = default;

void ForeignKeyboardGrabProbe::noteHeldElsewhere(bool heldElsewhere)
{
    // Captures the state weakly and not `this`, so the task may outlive the probe.
    m_mainQueue.post([weak = std::weak_ptr<State>(m_state), heldElsewhere] {
        const auto state = weak.lock();
        // From the initial false, posting true, true, false emits twice.
        if (!state || state->heldElsewhere == heldElsewhere)
            return;
        state->heldElsewhere = heldElsewhere;
        // Emitted after the store, so handlers that query the probe read the new value.
        state->changed.emit();
    });
}

bool ForeignKeyboardGrabProbe::isSecureEventInputEnabled() const
{
    return m_state->heldElsewhere;
}

core::Subscription ForeignKeyboardGrabProbe::observeChanges(std::function<void()> handler)
{
    return m_state->changed.connect(std::move(handler));
}

} // namespace ferrick::platform
