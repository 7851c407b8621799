#pragma once

#include "FerrickHub/HubSurfacePreference.h"

#include "FerrickCore/Observable.h"

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::hub {

/// The user's choice between notch, bubble and automatic, stored as its raw
/// value under "ferrick.hub.surfacePreference"; an absent or unknown text reads
/// as automatic. It takes effect at the next launch. Main thread only.
class HubSurfacePreferenceSettings final
{
public:
    static inline const QString key = QStringLiteral("ferrick.hub.surfacePreference");

    explicit HubSurfacePreferenceSettings(platform::DefaultsStore &defaults);
    HubSurfacePreferenceSettings(const HubSurfacePreferenceSettings &) = delete;
    HubSurfacePreferenceSettings &operator=(const HubSurfacePreferenceSettings &) = delete;

    HubSurfacePreference preference() const { return m_preference.value(); }
    /// Every assignment writes the raw value.
    void setPreference(HubSurfacePreference preference);
    [[nodiscard]] core::Subscription observePreference(std::function<void(const HubSurfacePreference &)> handler)
    {
        return m_preference.observe(std::move(handler));
    }

private:
    platform::DefaultsStore &m_defaults;
    core::Observable<HubSurfacePreference> m_preference;
};

} // namespace ferrick::hub
