#pragma once

#include "Platform/ShortcutKeyCapture.h"

#include <memory>

namespace ferrick::platform {

/// A key capture tests drive: `press` hands a key to the held capture.
class FakeShortcutKeyCapture final : public ShortcutKeyCapture
{
public:
    FakeShortcutKeyCapture() = default;

    core::Subscription capture(std::function<void(const CapturedKeyPress &)> handler) override
    {
        *m_handler = std::move(handler);
        ++m_captures;
        return core::Subscription([this, weak = std::weak_ptr<Handler>(m_handler), generation = m_captures] {
            // An older capture's release must not end a newer one.
            if (const auto handler = weak.lock(); handler && generation == m_captures)
                *handler = nullptr;
        });
    }

    bool isCapturing() const { return static_cast<bool>(*m_handler); }
    int captureCount() const { return m_captures; }

    /// Hands a key press to the held capture; false when none is held.
    bool press(const CapturedKeyPress &key)
    {
        if (!*m_handler)
            return false;
        const auto handler = *m_handler;
        handler(key);
        return true;
    }

private:
    using Handler = std::function<void(const CapturedKeyPress &)>;
    std::shared_ptr<Handler> m_handler = std::make_shared<Handler>();
    int m_captures = 0;
};

} // namespace ferrick::platform
