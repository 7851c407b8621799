#pragma once

#include "FerrickCore/Observable.h"

#include <QString>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::core {

/// Whether the notch shows the version banner at launch. Stored under
/// "ferrick.hub.versionBanner.enabled", default on. Main thread only.
class VersionBannerSettings final
{
public:
    static inline const QString key = QStringLiteral("ferrick.hub.versionBanner.enabled");

    /// Reads the stored boolean (any other type reads as on). Writes nothing.
    explicit VersionBannerSettings(platform::DefaultsStore &defaults);
    VersionBannerSettings(const VersionBannerSettings &) = delete;
    VersionBannerSettings &operator=(const VersionBannerSettings &) = delete;

    bool isEnabled() const { return m_enabled.value(); }
    /// Every assignment writes the key; observers hear only of a real change.
    void setEnabled(bool enabled);
    [[nodiscard]] Subscription observeEnabled(std::function<void(const bool &)> handler)
    {
        return m_enabled.observe(std::move(handler));
    }

private:
    platform::DefaultsStore &m_defaults;
    Observable<bool> m_enabled;
};

} // namespace ferrick::core
