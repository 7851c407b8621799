#pragma once

#include "Platform/WindowActivation.h"

#include <QList>

namespace ferrick::platform {

/// Records activations; the test sets what is active and whether a key is held.
/// By default an activation takes effect at once (`activatesImmediately`).
class FakeWindowActivation final : public WindowActivation
{
public:
    FakeWindowActivation() = default;

    std::optional<quint64> activeWindow() override { return front; }
    bool activate(quint64 window) override
    {
        activations.append(window);
        if (activatesImmediately)
            focused = window;
        return true;
    }
    bool isActive(quint64 window) override { return focused && *focused == window; }
    bool isKeyHeld() override { return keyHeld; }

    /// What activeWindow() answers (another program's window, as the live one does).
    std::optional<quint64> front;
    /// The window that has the focus.
    std::optional<quint64> focused;
    bool activatesImmediately = true;
    bool keyHeld = false;
    QList<quint64> activations;
};

} // namespace ferrick::platform
