#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <functional>

namespace ferrick::platform {

/// The desktop's accessibility display settings that the hub honours. Reads
/// return the latest known value at once (never block); a desktop without a
/// setting reports it off.
class AccessibilityDisplayOptions
{
public:
    virtual ~AccessibilityDisplayOptions() = default;
    AccessibilityDisplayOptions(const AccessibilityDisplayOptions &) = delete;
    AccessibilityDisplayOptions &operator=(const AccessibilityDisplayOptions &) = delete;

    /// Windows should change frame without animation.
    virtual bool reduceMotion() const = 0;
    /// Surfaces should use a solid fill instead of translucency.
    virtual bool reduceTransparency() const = 0;

    /// Calls `handler` on the main thread after either setting changed.
    [[nodiscard]] virtual core::Subscription observeChanges(std::function<void()> handler) = 0;

protected:
    AccessibilityDisplayOptions() = default;
};

} // namespace ferrick::platform
