#pragma once

#include "FerrickCore/Observable.h"

#include <QString>

#include <functional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::core {

/// Keeps the hub's windows out of screen captures while on. Stored under
/// "ferrick.hub.hideFromScreenRecording", default off. Main thread only.
class HideFromScreenRecordingSettings final
{
public:
    static inline const QString key = QStringLiteral("ferrick.hub.hideFromScreenRecording");

    /// Reads the stored boolean (any other type reads as off). Writes nothing.
    explicit HideFromScreenRecordingSettings(platform::DefaultsStore &defaults);
    HideFromScreenRecordingSettings(const HideFromScreenRecordingSettings &) = delete;
    HideFromScreenRecordingSettings &operator=(const HideFromScreenRecordingSettings &) = delete;

    bool isEnabled() const { return m_enabled.value(); }
    /// Every assignment, also of the current value, writes the key and then
    /// calls onChanged; observers hear only of a real change.
    void setEnabled(bool enabled);
    [[nodiscard]] Subscription observeEnabled(std::function<void(const bool &)> handler)
    {
        return m_enabled.observe(std::move(handler));
    }
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

private:
    platform::DefaultsStore &m_defaults;
    Observable<bool> m_enabled;
    std::function<void()> m_onChanged;
};

} // namespace ferrick::core
