#pragma once

#include "FerrickCore/HubContentID.h"

#include <QString>

#include <memory>
#include <optional>

namespace ferrick::core {
class HubSurface;
}

namespace ferrick::sysmon {

/// The system monitor module's version marker.
namespace SystemMonitorModule {
inline const QString specVersion = QStringLiteral("M13-basic-v1");
}

/// Shows the system monitor's indicator line on a hub surface as one
/// long-lived piece of content of the system monitor module: the first text
/// presents it, a different text updates it in place, the same text again
/// does nothing. It does not follow the surface's own dismissal of the
/// content (until dismiss() it keeps updating its identifier). Ready for a
/// surface-based indicator; the running application shows the readout in its
/// own views and installs none. Main thread only.
class SystemMonitorHubAdapter final
{
public:
    explicit SystemMonitorHubAdapter(std::shared_ptr<core::HubSurface> surface);
    SystemMonitorHubAdapter(const SystemMonitorHubAdapter &) = delete;
    SystemMonitorHubAdapter &operator=(const SystemMonitorHubAdapter &) = delete;

    void present(const QString &indicator);
    /// Removes the content, if any; the next present() shows it under a new identifier.
    void dismiss();

    /// The identifier of the content on the surface; none while nothing shows.
    const std::optional<core::HubContentID> &contentID() const { return m_contentID; }

private:
    std::shared_ptr<core::HubSurface> m_surface;
    std::optional<core::HubContentID> m_contentID;
    std::optional<QString> m_lastText;
};

} // namespace ferrick::sysmon
