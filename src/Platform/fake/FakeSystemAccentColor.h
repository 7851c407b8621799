#pragma once

#include "Platform/SystemAccentColor.h"

#include <utility>

namespace ferrick::platform {

/// A desktop accent colour a test sets; starts at the fallback, like a portal
/// that has not answered yet. Each real change notifies the observers.
class FakeSystemAccentColor final : public SystemAccentColor
{
public:
    FakeSystemAccentColor() = default;

    std::uint32_t currentHex() const override { return m_hex; }
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) override
    {
        return m_changed.connect(std::move(handler));
    }

    void setHex(std::uint32_t hex)
    {
        if (std::exchange(m_hex, hex) != hex)
            m_changed.emit();
    }

private:
    std::uint32_t m_hex = fallbackHex;
    core::Signal<> m_changed;
};

} // namespace ferrick::platform
