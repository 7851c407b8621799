/*
 * Holds two accessibility flags that a test can flip, with one shared signal, so an observer is
 * not told which of them changed.
 */
#pragma once

#include "Platform/AccessibilityDisplayOptions.h"

namespace ferrick::platform {

/// Settings a test sets; each real change notifies the observers.
class FakeAccessibilityDisplayOptions final : public AccessibilityDisplayOptions
{
public:
    FakeAccessibilityDisplayOptions() = default;

    bool reduceMotion() const override { return m_reduceMotion; }
    bool reduceTransparency() const override { return m_reduceTransparency; }
    [[nodiscard]] core::Subscription observeChanges(std::function<void()> handler) override
    {
        return m_changed.connect(std::move(handler));
    }

    void setReduceMotion(bool on)
    {
        // exchange() returns the old value, so setting true twice emits once. The field already
        // holds the new value when handlers run.
        if (std::exchange(m_reduceMotion, on) != on)
            m_changed.emit();
    }
    void setReduceTransparency(bool on)
    {
        if (std::exchange(m_reduceTransparency, on) != on)
            m_changed.emit();
    }

private:
    bool m_reduceMotion = false;
    bool m_reduceTransparency = false;
    core::Signal<> m_changed;
};

} // namespace ferrick::platform
