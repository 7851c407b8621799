/*
 * Decides whether the desktop has what a permission kind needs, without looking at what the person
 * answered. isAvailable() maps the kind to one of three checks. The sound and calendar checks
 * search the file system anew on each call, while the display result is kept for the object's
 * lifetime under a lock. Environment values come from the copy in m_places, so later changes to
 * the process environment are not seen.
 */
#include "FerrickPermissions/LiveCapabilityProbes.h"

#include "FerrickCore/AppDataDirectory.h"
#include "Platform/x11/X11DisplayProbe.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace ferrick::permissions {

namespace {

bool isSocket(const QString &path)
{
    // stat() follows symbolic links, so a link to a socket counts. Nothing connects to the socket,
    // so this does not show that a server is listening.
    struct stat info {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace

// Only the environment is given here, so soundDevices keeps its default folder.
LiveCapabilityProbes::LiveCapabilityProbes()
    : LiveCapabilityProbes(Places{core::AppDataDirectory::processEnvironment()},
                           [] { return platform::X11DisplayProbe::probe(); })
{
}

LiveCapabilityProbes::LiveCapabilityProbes(Places places, DisplayProbe displayProbe)
    : m_places(std::move(places))
    , m_displayProbe(std::move(displayProbe))
{
}

LiveCapabilityProbes::~LiveCapabilityProbes() = default;

bool LiveCapabilityProbes::isAvailable(PermissionKind kind) const
{
    switch (kind) {
    case PermissionKind::Accessibility:
    case PermissionKind::InputMonitoring:
        return hasDisplay(true);
    case PermissionKind::ScreenRecording:
        return hasDisplay(false);
    case PermissionKind::Microphone:
        return hasCaptureSource();
    case PermissionKind::Calendar:
        return hasCalendarStore();
    case PermissionKind::AudioCapture:
        return true;
    }
    return false;
}

bool LiveCapabilityProbes::hasDisplay(bool needsInputExtensions) const
{
    // Held during the probe as well, so threads that arrive together wait for one result instead
    // of each opening the display. A failed probe is remembered too.
    const std::lock_guard guard(m_displayLock);
    if (!m_display) {
        // Without DISPLAY there is nothing to open; Xlib would only fail.
        if (m_places.environment.value(QStringLiteral("DISPLAY")).isEmpty() || !m_displayProbe) {
            m_display = std::pair{false, false};
        } else {
            const platform::X11DisplayCapabilities found = m_displayProbe();
            // A reachable display with XTEST but no RECORD gives {true, false}: enough for Screen
            // Recording, not for Accessibility or Input Monitoring.
            m_display = std::pair{found.reachable, found.reachable && found.hasXTest && found.hasRecord};
        }
    }
    return needsInputExtensions ? m_display->second : m_display->first;
}

bool LiveCapabilityProbes::hasCaptureSource() const
{
    if (!m_places.environment.value(QStringLiteral("PULSE_SERVER")).isEmpty())
        return true;
    const QString runtime = m_places.environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty()
        && (isSocket(runtime + QStringLiteral("/pulse/native")) || isSocket(runtime + QStringLiteral("/pipewire-0"))))
        return true;
    // ALSA capture devices are named pcmC<card>D<device>c.
    const QStringList devices = QDir(m_places.soundDevices)
                                    .entryList({QStringLiteral("pcmC*D*c")}, QDir::System | QDir::Files);
    // pcmC0D0c matches, the playback node pcmC0D0p does not. QDir::System is needed because device
    // nodes are not regular files; a missing folder gives an empty list.
    return !devices.isEmpty();
}

bool LiveCapabilityProbes::hasCalendarStore() const
{
    QStringList dataDirs = m_places.environment.value(QStringLiteral("XDG_DATA_DIRS")).split(u':', Qt::SkipEmptyParts);
    if (dataDirs.isEmpty())
        dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    // With XDG_DATA_HOME empty and HOME=/home/me, the first folder searched is
    // /home/me/.local/share/dbus-1/services. With both empty, only the system folders are
    // searched.
    QString dataHome = m_places.environment.value(QStringLiteral("XDG_DATA_HOME"));
    if (dataHome.isEmpty() && !m_places.environment.value(QStringLiteral("HOME")).isEmpty())
        dataHome = m_places.environment.value(QStringLiteral("HOME")) + QStringLiteral("/.local/share");
    if (!dataHome.isEmpty())
        dataDirs.prepend(dataHome);
    for (const QString &dir : std::as_const(dataDirs)) {
        const QStringList services = QDir(dir + QStringLiteral("/dbus-1/services"))
                                         .entryList({QStringLiteral("org.gnome.evolution.dataserver.Calendar*.service")},
                                                    QDir::Files);
        if (!services.isEmpty())
            return true;
    }
    return false;
}

} // namespace ferrick::permissions
