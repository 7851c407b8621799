#pragma once

#include "FerrickPermissions/CapabilityProbing.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace ferrick::platform {
struct X11DisplayCapabilities;
}

namespace ferrick::permissions {

/// The facilities as this desktop has them:
/// - Accessibility and Input Monitoring: the X display is reachable and has
///   XTEST and RECORD (synthetic keys, listening to keys).
/// - Screen Recording: the X display is reachable.
/// - Microphone: a sound server (PULSE_SERVER, or a PulseAudio or PipeWire
///   socket in the runtime folder) or an ALSA capture device.
/// - Calendar: a calendar store service is installed for the session bus.
/// - Audio Recording: never read (its state is unknown anyway).
/// Each reads only the environment and the file system, except the display,
/// which is asked once per probe object and remembered. Safe from any thread.
class LiveCapabilityProbes final : public CapabilityProbing
{
public:
    using DisplayProbe = std::function<platform::X11DisplayCapabilities()>;

    struct Places {
        QMap<QString, QString> environment;
        /// Where ALSA's device nodes are ("/dev/snd").
        QString soundDevices = QStringLiteral("/dev/snd");
    };

    /// Defaults: the process environment and the live X11 probe.
    LiveCapabilityProbes();
    LiveCapabilityProbes(Places places, DisplayProbe displayProbe);
    ~LiveCapabilityProbes() override;

    bool isAvailable(PermissionKind kind) const override;

private:
    bool hasDisplay(bool needsInputExtensions) const;
    bool hasCaptureSource() const;
    bool hasCalendarStore() const;

    Places m_places;
    DisplayProbe m_displayProbe;
    mutable std::mutex m_displayLock;
    mutable std::optional<std::pair<bool, bool>> m_display; ///< reachable, has XTEST and RECORD; guarded by m_displayLock
};

} // namespace ferrick::permissions
