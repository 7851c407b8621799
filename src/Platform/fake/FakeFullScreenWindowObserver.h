/*
 * Keeps one optional full-screen window and signals when it changes. The signal carries no value,
 * so handlers call activeFullScreenWindow() for the new state.
 */
#pragma once

#include "Platform/FullScreenWindowObserver.h"

namespace ferrick::platform {

/// A full-screen window a test sets; setting a different one notifies.
class FakeFullScreenWindowObserver final : public FullScreenWindowObserver
{
public:
    FakeFullScreenWindowObserver() = default;

    std::optional<FullScreenWindow> activeFullScreenWindow() const override { return m_window; }
    [[nodiscard]] core::Subscription observeChanges(std::function<void()> handler) override
    {
        return m_changed.connect(std::move(handler));
    }

    void setActiveFullScreenWindow(std::optional<FullScreenWindow> window)
    {
        // From an empty start, setting a window, the same window again and then nothing notifies
        // twice, not three times.
        if (window == m_window)
            return;
        // Stored before the emit, so handlers read the new window.
        m_window = std::move(window);
        m_changed.emit();
    }
    std::size_t observerCount() const { return m_changed.connectionCount(); }

private:
    std::optional<FullScreenWindow> m_window;
    core::Signal<> m_changed;
};

} // namespace ferrick::platform
