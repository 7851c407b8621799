#pragma once

#include "FerrickCore/EnumTraits.h"

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::hub {

/// How the panel opens from the compact notch.
enum class HubOpenMode { Click, Hover };

} // namespace ferrick::hub

namespace ferrick::core {
template<>
struct EnumTraits<hub::HubOpenMode> {
    static constexpr std::array cases = {
        EnumCase<hub::HubOpenMode>{hub::HubOpenMode::Click, u"click"},
        EnumCase<hub::HubOpenMode>{hub::HubOpenMode::Hover, u"hover"},
    };
};
} // namespace ferrick::core

namespace ferrick::hub {

/// The persisted open mode and hover delay. Every assignment writes through
/// (also of the value held) and then calls `onChanged`. Main thread only.
class HubOpenSettings
{
public:
    static inline const QString openModeKey = QStringLiteral("ferrick.hub.openMode");
    static inline const QString hoverDelayKey = QStringLiteral("ferrick.hub.hoverDelay");
    static constexpr HubOpenMode defaultMode = HubOpenMode::Click;
    static constexpr double defaultHoverDelay = 0.25;
    static constexpr double minHoverDelay = 0.1;
    static constexpr double maxHoverDelay = 1.0;

    /// Reads both settings, writing nothing: only the exact text "hover" is
    /// hover; a stored number is clamped into 0.1…1.0; anything else is the default.
    explicit HubOpenSettings(platform::DefaultsStore &defaults);

    HubOpenMode openMode() const { return m_openMode; }
    void setOpenMode(HubOpenMode mode);
    double hoverDelay() const { return m_hoverDelay; }
    /// Clamps into 0.1…1.0 (a value that is not a number becomes the default),
    /// then writes once and calls `onChanged` once.
    void setHoverDelay(double seconds);

    std::function<void()> onChanged;

private:
    platform::DefaultsStore &m_defaults;
    HubOpenMode m_openMode = defaultMode;
    double m_hoverDelay = defaultHoverDelay;
};

/// The hover-open rule as a value without a timer.
struct HoverOpenPolicy {
    HubOpenMode mode = HubOpenMode::Click;
    double delay = HubOpenSettings::defaultHoverDelay;
    std::optional<double> hoverStart;

    HoverOpenPolicy(HubOpenMode mode, double delay)
        : mode(mode)
        , delay(delay)
    {
    }
    /// In hover mode, the rest begins at `time` (replacing an earlier start).
    void hoverBegan(double time)
    {
        if (mode == HubOpenMode::Hover)
            hoverStart = time;
    }
    void hoverEnded() { hoverStart.reset(); }
    bool shouldOpen(double time) const
    {
        return mode == HubOpenMode::Hover && hoverStart && time - *hoverStart >= delay;
    }
};

} // namespace ferrick::hub
