#pragma once

#include <QString>

#include <array>
#include <functional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::awake {

/// The keep-awake options: keep the screen on as well, and the battery
/// percentage at which a session ends on battery (0: never). Stored under
/// "ferrick.keepawake.*"; values that are not allowed load as the defaults.
/// Main thread only.
class KeepAwakeSettings
{
public:
    static inline const QString keepsDisplayOnKey = QStringLiteral("ferrick.keepawake.keepsDisplayOn");
    static inline const QString lowBatteryCutoffKey = QStringLiteral("ferrick.keepawake.lowBatteryCutoff");
    static constexpr bool defaultKeepsDisplayOn = false;
    static constexpr int defaultLowBatteryCutoff = 20;
    static constexpr std::array<int, 4> allowedCutoffs{0, 10, 20, 30};

    explicit KeepAwakeSettings(platform::DefaultsStore &defaults);
    KeepAwakeSettings(const KeepAwakeSettings &) = delete;
    KeepAwakeSettings &operator=(const KeepAwakeSettings &) = delete;

    bool keepsDisplayOn() const { return m_keepsDisplayOn; }
    int lowBatteryCutoff() const { return m_lowBatteryCutoff; }

    /// Stores the value and calls onChanged, also when it did not change.
    void setKeepsDisplayOn(bool value);
    /// A value outside allowedCutoffs is ignored entirely; otherwise as above.
    void setLowBatteryCutoff(int value);

    std::function<void()> onChanged;

private:
    platform::DefaultsStore &m_defaults;
    bool m_keepsDisplayOn = defaultKeepsDisplayOn;
    int m_lowBatteryCutoff = defaultLowBatteryCutoff;
};

} // namespace ferrick::awake
