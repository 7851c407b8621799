#pragma once

#include "FerrickCore/HubPresentationState.h"

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::hub {

namespace NotchSwipeGestureDirection {
/// The direction the fingers moved (negative = down) whatever the scrolling preference.
constexpr double physicalDeltaY(double rawDeltaY, bool isDirectionInvertedFromDevice)
{
    return isDirectionInvertedFromDevice ? -rawDeltaY : rawDeltaY;
}
} // namespace NotchSwipeGestureDirection

/// Accumulates physical scroll travel within one surface state and decides
/// when a downward swipe is long enough to open the panel. No clock inside.
struct NotchSwipeGestureInterpreter {
    enum class Decision { Open };

    double accumulatedDeltaY = 0;
    double sensitivity = 40;
    std::optional<core::HubPresentationState> lastState;

    explicit NotchSwipeGestureInterpreter(double sensitivity = 40)
        : sensitivity(sensitivity)
    {
    }

    /// A state change restarts the gesture; momentum samples and the expanded
    /// state add nothing; −sensitivity or beyond opens (and resets);
    /// +sensitivity or beyond resets without opening. Both thresholds inclusive.
    std::optional<Decision> accumulate(double deltaY, core::HubPresentationState state, bool isMomentumPhase);
    void reset();
};

/// Whether the swipe is on and how far it must travel. Every assignment writes
/// through and calls `onChanged`. Main thread only.
class NotchSwipeGestureSettings
{
public:
    static inline const QString enabledKey = QStringLiteral("ferrick.hub.swipeGestureEnabled");
    static inline const QString sensitivityKey = QStringLiteral("ferrick.hub.swipeGestureSensitivity");
    static constexpr bool defaultIsEnabled = true;
    static constexpr double defaultSensitivity = 40;
    static constexpr double minSensitivity = 10;
    static constexpr double maxSensitivity = 100;

    /// A stored Bool / number is used (the number clamped into 10…100);
    /// anything else, and a stored value that is not a finite number, reads as
    /// the default. Writes nothing.
    explicit NotchSwipeGestureSettings(platform::DefaultsStore &defaults);

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);
    double sensitivity() const { return m_sensitivity; }
    /// Clamps into 10…100 (not a number becomes the default), writes once and
    /// calls `onChanged` once.
    void setSensitivity(double points);

    std::function<void()> onChanged;

private:
    platform::DefaultsStore &m_defaults;
    bool m_isEnabled = defaultIsEnabled;
    double m_sensitivity = defaultSensitivity;
};

} // namespace ferrick::hub
