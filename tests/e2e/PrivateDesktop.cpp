/*
 * Brings up a private X11 desktop in a temporary folder for an end-to-end test and tears it down
 * again. The constructor runs a chain of start steps that stops at the first one to fail; the
 * reason is kept in m_failure, not thrown. Long-running parts are launched through startPart,
 * owned by m_parts, and then watched for a sign that they are ready. Programs get their settings
 * from environment(), built anew at each launch from the display and bus addresses known by then,
 * so the order of the steps decides what a program can reach.
 */
#include "PrivateDesktop.h"

#include "FileWait.h"
#include "TargetPaths.h"

#include "FerrickCore/MainThreadDatabaseUses.h"
#include "FerrickCore/MainThreadStalls.h"
#include "Platform/TestControlChannel.h"
#include "Platform/x11/X11ErrorTrap.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThread>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <poll.h>

namespace ferrick::e2e {

namespace {

using namespace std::chrono_literals;

// The limit of one wait, not of the whole start: several steps may each take this long, and GNOME
// Shell's start message is given twice as much.
constexpr auto startTimeout = 30s;

/// Variables of the developer's own session that must not reach programs on
/// the private desktop.
const char *const sessionVariables[] = {
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER", "AT_SPI_BUS_ADDRESS",
    "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "XDG_SESSION_ID", "XDG_SEAT", "XDG_VTNR", "DESKTOP_SESSION",
    "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "QT_QPA_PLATFORMTHEME", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
    "GDK_BACKEND", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};

/// Opens a connection and re-checks `ready` whenever the server sends
/// something and at least every 50 ms (selection owners send nothing), until
/// it holds, `alive` turns false or the deadline passes.
bool waitForX(const QByteArray &display, const std::function<bool(Display *)> &ready,
              const std::function<bool()> &alive)
{
    platform::x11::installErrorHandler();
    Display *connection = XOpenDisplay(display.constData());
    if (!connection)
        return false;
    // The root window's property changes and its children's events serve only to wake the poll
    // below; what they say is not looked at.
    XSelectInput(connection, DefaultRootWindow(connection), PropertyChangeMask | SubstructureNotifyMask);
    const QDeadlineTimer deadline(startTimeout);
    bool met = false;
    for (;;) {
        {
            // Catches X errors the check itself provokes. The code is read and dropped, since only
            // what ready returned counts.
            platform::x11::X11ErrorTrap trap(connection);
            met = ready(connection);
            trap.errorCode();
        }
        // Tested after the check, so ready runs at least once and a condition met in the last
        // round still counts even if the deadline has just passed.
        if (met || deadline.hasExpired() || !alive())
            break;
        // The 50 ms cap also covers events Xlib already moved into its own queue during the check,
        // which poll cannot see on the socket. An expired deadline has 0 ms remaining, so the
        // timeout does not turn negative, which would mean waiting forever.
        pollfd descriptor{ConnectionNumber(connection), POLLIN, 0};
        ::poll(&descriptor, 1, int(std::min<qint64>(deadline.remainingTime(), 50)));
        // Takes all waiting events off the connection; left unread on the socket, they would make
        // each following poll return at once and the loop spin.
        while (XPending(connection) > 0) {
            XEvent event;
            XNextEvent(connection, &event);
        }
    }
    // By now each round's trap has gone out of scope, so none outlives its connection.
    XCloseDisplay(connection);
    return met;
}

// Interning with False creates a missing atom, so asking before the owner has started yields no
// owner instead of an error for an invalid atom.
bool hasSelectionOwner(Display *connection, const char *selection)
{
    return XGetSelectionOwner(connection, XInternAtom(connection, selection, False)) != None;
}

} // namespace

PrivateDesktop::PrivateDesktop()
    : PrivateDesktop(Options{})
{
}

PrivateDesktop::PrivateDesktop(const Options &options)
    : m_options(options)
    , m_root(QDir::tempPath() + QStringLiteral("/ondrel-e2e-XXXXXX"))
{
    // Comes before the first launch, so that processes whose parents end are left to this one,
    // where the destructor's sweeps look for them.
    adoptOrphans();
    // The result is not needed here: a failed step has already recorded its reason through fail(),
    // and the destructor stops whatever parts did start.
    start();
}

PrivateDesktop::~PrivateDesktop()
{
    // Collected while the parts still run, so that the first sweep spares them and the display and
    // buses are still there while the other programs end.
    const QList<pid_t> ours = processIds();
    // What Ondrel and other programs left behind first, then the desktop's own
    // parts, the last started first.
    endStrayChildren(ours);
    // For a full Openbox desktop this means trayer, xcompmgr, openbox, Xvfb, the notification
    // server and last dbus-daemon, so the X clients go before their server and the bus outlasts
    // its users.
    for (auto it = m_parts.rbegin(); it != m_parts.rend(); ++it)
        (*it)->stop();
    // Services the buses started for the desktop (GNOME Shell's) are left
    // to this process once the buses have ended.
    endStrayChildren({});
}

bool PrivateDesktop::isRequired()
{
    // Only the exact text "true" counts; an unset variable or a value such as "1" does not make
    // the desktop required.
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

// Keeps the first reason only, because later messages tend to be consequences of it; lacksProgram
// is stored with that same reason. It returns false in every case, so that a step can end with
// "return fail(...)" or "ready || fail(...)".
bool PrivateDesktop::fail(const QString &why, bool lacksProgram)
{
    if (m_failure.isEmpty()) {
        m_failure = why;
        m_lacksProgram = lacksProgram;
    }
    return false;
}

bool PrivateDesktop::start()
{
    // Changes this object's copy of the options, so the steps below, and anything that reads
    // m_options later, see what is really started.
    if (isGnomeShell()) {
        // The shell composites and has no tray.
        m_options.compositor = false;
        m_options.trayHost = false;
    }
    // Every program is looked up before any is launched, so a missing one is reported with
    // lacksProgram set and can be told apart from a desktop that broke while starting.
    QStringList programs{QStringLiteral("dbus-daemon"), QStringLiteral("Xvfb")};
    if (isGnomeShell())
        programs.append(QStringLiteral("gnome-shell"));
    else
        programs << QStringLiteral("openbox") << QStringLiteral("xcompmgr");
    if (m_options.trayHost)
        programs.append(QStringLiteral("trayer"));
    for (const QString &program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            return fail(QStringLiteral("%1 is not installed").arg(program), true);
    }
    // Before any other Xlib call: turns X errors into values for the whole test process.
    platform::x11::installErrorHandler();
    if (!m_root.isValid())
        return fail(QStringLiteral("cannot create a temporary folder: %1").arg(m_root.errorString()));
    // Needed before the first launch: the bus puts its socket in the runtime directory, and each
    // program's output goes to files in the logs folder. mkpath also succeeds for a folder that
    // exists already.
    for (const QString &folder : {homePath(), configHome(), dataHome(), cacheHome(), runtimeDirectory(),
                                  ondrelDataDirectory(), temporaryDirectory(), logsPath()}) {
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("cannot create %1").arg(folder));
    }
    // The XDG base directory specification wants this folder open to its owner alone (mode 0700),
    // and Qt warns about one that is not.
    QFile::setPermissions(runtimeDirectory(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (m_options.welcomeCompleted) {
        // Ondrel's defaults file, in its tagged form, before anything reads it.
        const QString folder = configHome() + QStringLiteral("/Ferrick");
        // storeDefaults later merges into this same file, so the entry written here stays unless a
        // test stores the same key.
        QFile defaults(folder + QStringLiteral("/app.ferrick.json"));
        if (!QDir().mkpath(folder) || !defaults.open(QIODevice::WriteOnly)
            || defaults.write(R"({"permissions.hasCompletedWelcome":{"bool":true}})") < 0)
            return fail(QStringLiteral("cannot write %1").arg(defaults.fileName()));
        defaults.close();
        defaults.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    // The buses come before the shell because environment() can pass on only addresses already
    // known. The monitors are set before the shell starts, so it finds the final layout. With no
    // notification server wanted, that step counts as done.
    if (isGnomeShell())
        return startBus() && startSystemBus() && (!m_options.notificationServer || startNotificationServer())
            && startDisplay() && setUpMonitors() && startGnomeShell();
    // The window manager is waited for before the compositor and the tray host start, as a window
    // mapped too early would stay unmanaged. Each "not wanted, or started" pair lets the chain
    // pass over an optional part.
    return startBus() && (!m_options.notificationServer || startNotificationServer()) && startDisplay() && setUpMonitors() && startWindowManager()
        && (!m_options.compositor || startCompositor()) && (!m_options.trayHost || startTrayHost());
}

// Launches a part that lives as long as the desktop. The returned pointer is borrowed from
// m_parts; it stays valid when more parts are added, since only the unique_ptr moves and not the
// program it points to. A result that is not null means launched, not ready, so callers wait for a
// sign of their own. On null the reason is already recorded.
SpawnedProgram *PrivateDesktop::startPart(const QString &program, const QStringList &arguments,
                                          const QString &logName)
{
    QString error;
    auto part = startProgram(program, arguments, logName, {}, &error);
    if (!part) {
        fail(error);
        return nullptr;
    }
    m_parts.push_back(std::move(part));
    return m_parts.back().get();
}

std::optional<QString> PrivateDesktop::startBusDaemon(const QString &socketName, const QString &logName,
                                                      const QStringList &refusedCalls)
{
    // The socket lies in this desktop's own temporary folder, so desktops running side by side
    // cannot collide, and the two buses differ by socketName.
    const QString address = QStringLiteral("unix:path=%1/%2").arg(runtimeDirectory(), socketName);
    QString configuration = QStringLiteral("--session");
    if (!refusedCalls.isEmpty()) {
        // The session bus's own configuration, and a rule no other can lift.
        QString rules;
        for (const QString &call : refusedCalls) {
            // Splits at the last dot, as interface names contain dots themselves:
            // "org.example.Files.Open" becomes the interface "org.example.Files" and the member
            // "Open".
            const qsizetype dot = call.lastIndexOf(QLatin1Char('.'));
            rules += QStringLiteral("    <deny send_interface=\"%1\" send_member=\"%2\"/>\n")
                         .arg(call.left(dot), call.mid(dot + 1));
        }
        const QString path = QStringLiteral("%1/%2.conf").arg(runtimeDirectory(), socketName);
        // QFile buffers what is written; the file is closed at the end of this block, so its
        // content is on disk before the daemon is launched with it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                         "<busconfig>\n  <include>/usr/share/dbus-1/session.conf</include>\n"
                                         "  <policy context=\"mandatory\">\n%1  </policy>\n</busconfig>\n")
                              .arg(rules)
                              .toUtf8())
                   < 0) {
            fail(QStringLiteral("cannot write %1").arg(path));
            return std::nullopt;
        }
        configuration = QStringLiteral("--config-file=") + path;
    }
    // --nofork keeps the daemon in the very process that m_parts holds, so its pid is the right
    // one and stopping the part stops the bus.
    SpawnedProgram *bus = startPart(QStringLiteral("dbus-daemon"),
                                    {configuration, QStringLiteral("--nofork"),
                                     QStringLiteral("--nopidfile"), QStringLiteral("--address=") + address,
                                     QStringLiteral("--print-address=1")},
                                    logName);
    if (!bus)
        return std::nullopt;
    // The daemon prints its address once it listens.
    const auto printed = waitForLineInFile(
        bus->options().standardOutputPath, [](const QString &line) { return line.startsWith(QLatin1String("unix:")); },
        startTimeout);
    if (!printed) {
        fail(QStringLiteral("%1 did not start").arg(logName));
        return std::nullopt;
    }
    // Returns the address as printed, not the one asked for, because the daemon adds its guid to
    // it.
    return printed->trimmed();
}

bool PrivateDesktop::startBus()
{
    // m_busAddress stays empty on failure, which environment() and callNotificationServer take to
    // mean that there is no bus.
    const std::optional<QString> address = startBusDaemon(QStringLiteral("bus"), QStringLiteral("dbus-daemon"), m_options.refusedBusCalls);
    if (address)
        m_busAddress = *address;
    return address.has_value();
}

bool PrivateDesktop::startDisplay()
{
    // One X screen covers all monitors: two of 1000x800 side by side ask for "2000x800x24", the
    // last number being the colour depth.
    const QSize screen = screenGeometry().size();
    // -displayfd 1: Xvfb picks a free display number and prints it once it
    // accepts clients, so parallel tests never race for a number.
    QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
         QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
         QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("+extension"), QStringLiteral("RANDR"),
         QStringLiteral("+extension"), QStringLiteral("Composite")};
    if (isGnomeShell())
        arguments << QStringLiteral("+extension") << QStringLiteral("GLX"); // the shell draws through OpenGL
    // With -noreset the server keeps its state when its last client leaves. setUpMonitors
    // connects, defines the monitors and disconnects before a window manager is there, and a reset
    // at that point would lose them.
    SpawnedProgram *server = startPart(QStringLiteral("Xvfb"), arguments, QStringLiteral("Xvfb"));
    if (!server)
        return false;
    // Anchored at both ends, so only a line made up of digits alone is taken for the display
    // number.
    QRegularExpression number(QStringLiteral("^\\d+$"));
    const auto printed = waitForLineInFile(server->options().standardOutputPath, number, startTimeout);
    if (!printed)
        return fail(QStringLiteral("Xvfb did not start"));
    // A printed "5" becomes ":5". From here on environment() sets DISPLAY, so programs launched
    // earlier, such as the buses, run without one.
    m_display = ":" + printed->toLatin1();
    return true;
}

bool PrivateDesktop::setUpMonitors()
{
    // A single monitor needs no setup, because startDisplay already made the screen exactly its
    // size.
    if (!m_options.secondMonitor)
        return true;
    Display *connection = XOpenDisplay(m_display.constData());
    if (!connection)
        return fail(QStringLiteral("cannot connect to Xvfb"));
    int error = 0;
    int count = 0;
    const QList<QRect> geometries = monitorGeometries();
    {
    // Lives in this inner block so that the trap is gone before XCloseDisplay ends the connection
    // it watches.
    platform::x11::X11ErrorTrap trap(connection);
    const Window root = DefaultRootWindow(connection);
    XRRScreenResources *resources = XRRGetScreenResources(connection, root);
    const int millimetresPerPixel = 4; // any plausible size; Qt derives the DPI from it
    for (int i = 0; i < geometries.size(); ++i) {
        // The first monitor takes over Xvfb's single output, as
        // `xrandr --setmonitor primary <geometry> screen` does; the second has none.
        const bool withOutput = i == 0 && resources && resources->noutput > 0;
        // The count passed here sizes the outputs array, so outputs[0] may be written only when
        // withOutput holds.
        XRRMonitorInfo *monitor = XRRAllocateMonitor(connection, withOutput ? 1 : 0);
        monitor->name = XInternAtom(connection, i == 0 ? "primary" : "second", False);
        monitor->primary = i == 0;
        monitor->automatic = False;
        monitor->x = geometries[i].x();
        monitor->y = geometries[i].y();
        monitor->width = geometries[i].width();
        monitor->height = geometries[i].height();
        // The division makes four pixels one millimetre: a width of 1000 pixels is reported as 250
        // mm, about 102 dots per inch.
        monitor->mwidth = geometries[i].width() / millimetresPerPixel;
        monitor->mheight = geometries[i].height() / millimetresPerPixel;
        if (withOutput)
            monitor->outputs[0] = resources->outputs[0];
        XRRSetMonitor(connection, root, monitor);
        XRRFreeMonitors(monitor);
    }
    if (resources)
        XRRFreeScreenResources(resources);
    // Reads the active monitors back. The server handles requests in order and this one waits for
    // its reply, so errors from the XRRSetMonitor calls have arrived before the code is read
    // below.
    XRRMonitorInfo *monitors = XRRGetMonitors(connection, root, True, &count);
    if (monitors)
        XRRFreeMonitors(monitors);
    error = trap.errorCode();
    }
    XCloseDisplay(connection);
    // Both are tested because a request may pass without an error and still not leave the wanted
    // number of active monitors.
    if (error != 0 || count != geometries.size())
        return fail(QStringLiteral("cannot set up two monitors (X error %1, %2 monitors)").arg(error).arg(count));
    return true;
}

bool PrivateDesktop::startWindowManager()
{
    QStringList arguments{QStringLiteral("--sm-disable")};
    if (m_options.windowManagerFreesAltTab) {
        // The installed configuration is only read; the changed copy goes to the temporary folder
        // and is handed to openbox by path.
        QFile system(QStringLiteral("/etc/xdg/openbox/rc.xml"));
        if (!system.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read openbox's configuration"));
        QString config = QString::fromUtf8(system.readAll());
        // Drops the window manager's own window cycling on Alt+Tab and Alt+Shift+Tab.
        static const QRegularExpression altTab(QStringLiteral(R"(<keybind key="A-(S-)?Tab">.*?</keybind>)"),
                                               QRegularExpression::DotMatchesEverythingOption);
        // Matches the keys "A-Tab" and "A-S-Tab". The lazy ".*?" ends at the first closing tag; a
        // greedy one would delete everything up to the last keybind in the file.
        config.remove(altTab);
        const QString path = m_root.filePath(QStringLiteral("openbox-rc.xml"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
            return fail(QStringLiteral("cannot write openbox's configuration"));
        // Flushes the copy to disk before openbox is launched and reads it.
        file.close();
        arguments << QStringLiteral("--config-file") << path;
    }
    SpawnedProgram *manager = startPart(QStringLiteral("openbox"), arguments, QStringLiteral("openbox"));
    if (!manager)
        return false;
    // Openbox names its check window as soon as it owns the screen, but a
    // window mapped before it has taken over the existing ones is never
    // managed (it stays unmapped). The client list comes after that, so
    // both must be there before anything else starts.
    const bool ready = waitForX(
        m_display,
        [](Display *connection) {
            // Tells whether a root window property exists with the expected type.
            // XGetWindowProperty also reports Success for a missing property or one of another
            // type, so the returned type has to be compared. At most one 32-bit unit is asked for,
            // hence items is 1 for a property with content and 0 for an empty one.
            const auto published = [connection](const char *name, Atom expectedType, bool nonEmpty) {
                Atom type = None;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char *data = nullptr;
                const bool found = XGetWindowProperty(connection, DefaultRootWindow(connection),
                                                      XInternAtom(connection, name, False), 0, 1, False, expectedType,
                                                      &type, &format, &items, &after, &data)
                        == Success
                    && type == expectedType && (!nonEmpty || items == 1);
                if (data)
                    XFree(data);
                return found;
            };
            // The client list may be empty, since no window has been opened yet; that it exists is
            // the sign waited for.
            return published("_NET_SUPPORTING_WM_CHECK", XA_WINDOW, true)
                && published("_NET_CLIENT_LIST", XA_WINDOW, false);
        },
        [manager] { return manager->isRunning(); });
    return ready || fail(QStringLiteral("openbox did not start"));
}

bool PrivateDesktop::startSystemBus()
{
    // GNOME Shell does not start without a system bus; a private one keeps it
    // off the machine's (the services it asks for there answer "unknown").
    const std::optional<QString> address = startBusDaemon(QStringLiteral("system_bus"), QStringLiteral("system-bus"));
    // Used by environment() only for GNOME Shell, so it has to be set before startGnomeShell
    // launches anything.
    if (address)
        m_systemBusAddress = *address;
    return address.has_value();
}

namespace {

/// Whether GNOME Shell shows its overview, read through its bus interface;
/// none when the shell did not answer.
std::optional<bool> shellOverviewShows(const QString &busAddress)
{
    // Qt keeps connections by name for the whole process; the address of the argument sets this
    // one apart from others in use at the same time.
    const QString name = QStringLiteral("ondrel-e2e-shell-%1").arg(quintptr(&busAddress));
    std::optional<bool> result;
    {
        // The inner block lets the connection handle go before disconnectFromBus drops the name.
        QDBusConnection connection = QDBusConnection::connectToBus(busAddress, name);
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call.setArguments({QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive")});
        const QDBusMessage reply = connection.call(call, QDBus::Block, 5000);
        // An error or a timeout leaves the result empty, which is not the same as false.
        // Properties.Get wraps its value in a D-Bus variant, so it is unwrapped before it is read
        // as a bool.
        if (reply.type() == QDBusMessage::ReplyMessage)
            result = reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    }
    QDBusConnection::disconnectFromBus(name);
    return result;
}

} // namespace

bool PrivateDesktop::startGnomeShell()
{
    // Without a display manager the shell announces at start, in a banner over
    // the top centre (where the notch is), that it cannot lock the screen; a
    // banner stays while nobody moves. Notifications go to the shell's list
    // without banners.
    {
        // Started with startProgram and held only here, because gsettings ends by itself and is no
        // part to stop later. Its end is awaited, so the shell starts only after the setting was
        // changed.
        QString error;
        const auto settings = startProgram(QStringLiteral("gsettings"),
                                           {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.notifications"),
                                            QStringLiteral("show-banners"), QStringLiteral("false")},
                                           QStringLiteral("gsettings"), {}, &error);
        if (!settings || !settings->waitForExit(startTimeout)
            || settings->exitStatus() != platform::ChildExitStatus{})
            return fail(QStringLiteral("cannot turn off notification banners: %1").arg(error));
    }
    SpawnedProgram *shell = startPart(QStringLiteral("gnome-shell"), {QStringLiteral("--x11"), QStringLiteral("--replace")},
                                      QStringLiteral("gnome-shell"));
    if (!shell)
        return false;
    // The shell says so once its interface is built; it then shows its
    // overview, which takes the keyboard, so it is closed and read back
    // closed before anything starts.
    const auto started = waitForLineInFile(
        shell->options().standardErrorPath,
        [](const QString &line) { return line.contains(QLatin1String("GNOME Shell started")); }, 2 * startTimeout);
    if (!started)
        return fail(QStringLiteral("GNOME Shell did not start"));
    // Escape, as a person leaves it (closed through the shell's bus interface
    // instead, the shell was seen to pass Super+Shift+V on as Shift+V).
    const QDeadlineTimer deadline(startTimeout);
    // The first round sends Escape without asking, since the overview may not have opened yet and
    // a "not shown" read then would prove nothing.
    bool escaped = false;
    while (!deadline.hasExpired() && shell->isRunning()) {
        // Comparing the optional with false is true only for a real answer of "not shown"; a shell
        // that did not answer leads to another Escape and another read.
        if (escaped && shellOverviewShows(m_busAddress) == false)
            return true;
        escaped = true;
        if (Display *connection = XOpenDisplay(m_display.constData())) {
            const KeyCode escape = XKeysymToKeycode(connection, XK_Escape);
            XTestFakeKeyEvent(connection, escape, True, CurrentTime);
            XTestFakeKeyEvent(connection, escape, False, CurrentTime);
            // Waits until the server has taken both the press and the release, so neither is still
            // on its way when the connection closes.
            XSync(connection, False);
            XCloseDisplay(connection);
        }
        QThread::msleep(500); // the overview closes in an animation; read again then
    }
    // Reached when the time is up and also when the shell has quit, as either ends the loop.
    return fail(QStringLiteral("GNOME Shell did not leave its overview"));
}

bool PrivateDesktop::startCompositor()
{
    SpawnedProgram *compositor = startPart(QStringLiteral("xcompmgr"), {}, QStringLiteral("xcompmgr"));
    if (!compositor)
        return false;
    // A compositing manager owns _NET_WM_CM_S<screen> once it composites.
    const bool ready = waitForX(
        m_display, [](Display *connection) { return hasSelectionOwner(connection, "_NET_WM_CM_S0"); },
        [compositor] { return compositor->isRunning(); });
    // The isRunning check passed above ends the wait as soon as xcompmgr quits, rather than after
    // the full timeout.
    return ready || fail(QStringLiteral("xcompmgr did not start"));
}

bool PrivateDesktop::startTrayHost()
{
    // At the bottom right, clear of the top centre where Ondrel's hub sits.
    SpawnedProgram *tray = startPart(
        QStringLiteral("trayer"),
        {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"), QStringLiteral("right"),
         QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
         QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--transparent"),
         QStringLiteral("false")},
        QStringLiteral("trayer"));
    if (!tray)
        return false;
    const bool ready = waitForX(
        m_display, [](Display *connection) { return hasSelectionOwner(connection, "_NET_SYSTEM_TRAY_S0"); },
        [tray] { return tray->isRunning(); });
    if (!ready)
        return fail(QStringLiteral("trayer did not take the system tray"));
    // Borrowed from m_parts, and set only once trayer owns the tray selection, so a non-null value
    // means a tray that is ready.
    m_trayHost = tray;
    return true;
}

bool PrivateDesktop::startNotificationServer()
{
    // Both start chains run this step before the display exists, so the server gets the session
    // bus address but no DISPLAY.
    SpawnedProgram *server = startPart(QStringLiteral(ONDREL_E2E_NOTIFICATION_SERVER),
                                       {QStringLiteral("--record"), notificationRecordPath()},
                                       QStringLiteral("notification-server"));
    if (!server)
        return false;
    // It prints "ready" once it owns the name.
    const auto ready = waitForLineInFile(
        server->options().standardOutputPath, [](const QString &line) { return line.startsWith(QLatin1String("ready ")); },
        startTimeout);
    return ready || fail(QStringLiteral("the test notification server did not start"));
}

QString PrivateDesktop::notificationRecordPath() const
{
    return m_root.filePath(QStringLiteral("notifications.jsonl"));
}

QList<QJsonObject> PrivateDesktop::notificationCalls() const
{
    QList<QJsonObject> calls;
    // The record holds one JSON object per line, and the calls come back in file order. A line
    // that does not parse as an object, such as one still being written, is skipped.
    for (const QString &line : readFileLines(notificationRecordPath())) {
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        if (document.isObject())
            calls.append(document.object());
    }
    return calls;
}

std::optional<QJsonObject> PrivateDesktop::waitForNotificationCall(
    const std::function<bool(const QJsonObject &)> &matches, std::chrono::milliseconds timeout) const
{
    // The wait hands back text, so the matching line is parsed once for the test and again for the
    // result; matches is called with JSON objects only.
    const auto line = waitForLineInFile(
        notificationRecordPath(),
        [&](const QString &text) {
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
            return document.isObject() && matches(document.object());
        },
        timeout);
    if (!line)
        return std::nullopt;
    return QJsonDocument::fromJson(line->toUtf8()).object();
}

bool PrivateDesktop::callNotificationServer(const QString &method, const QVariantList &arguments) const
{
    // Without a server, or when the bus did not start, there is nobody to ask, so this returns at
    // once instead of waiting for a timeout.
    if (!m_options.notificationServer || m_busAddress.isEmpty())
        return false;
    // Holds this object's address, so two desktops in one process do not share a connection: for a
    // name already in use, Qt would return the existing one, on the other desktop's bus.
    const QString name = QStringLiteral("ondrel-e2e-notifications-%1").arg(quintptr(this));
    bool answered = false;
    {
        QDBusConnection connection = QDBusConnection::connectToBus(m_busAddress, name);
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/app/ferrick/TestNotificationServer"),
            QStringLiteral("app.ferrick.TestNotificationServer"), method);
        call.setArguments(arguments);
        // Blocks for up to 30000 ms. Only a proper reply counts as answered; an error message or a
        // timeout gives false.
        answered = connection.call(call, QDBus::Block, int(std::chrono::milliseconds(startTimeout).count())).type()
            == QDBusMessage::ReplyMessage;
    }
    QDBusConnection::disconnectFromBus(name);
    return answered;
}

bool PrivateDesktop::answerNotification(quint32 id, const QString &actionKey) const
{
    // The id travels as an unsigned 32-bit integer, D-Bus type "u"; a signed int would go out as
    // "i", which is a different method signature.
    return callNotificationServer(QStringLiteral("InvokeAction"), {QVariant::fromValue(id), actionKey});
}

bool PrivateDesktop::closeNotification(quint32 id, quint32 reason) const
{
    return callNotificationServer(QStringLiteral("Close"), {QVariant::fromValue(id), QVariant::fromValue(reason)});
}

// Lists only what startPart launched. Programs from startProgram are absent, which is how the
// destructor's first sweep tells them from the desktop's own.
QList<pid_t> PrivateDesktop::processIds() const
{
    QList<pid_t> ids;
    for (const auto &part : m_parts)
        ids.append(part->pid());
    return ids;
}

QRect PrivateDesktop::screenGeometry() const
{
    // Starts as a null rectangle, which united() ignores, so the result is exactly the area around
    // the monitors: 1000x800 beside 600x900 gives 1600x900.
    QRect whole;
    for (const QRect &monitor : monitorGeometries())
        whole = whole.united(monitor);
    return whole;
}

QList<QRect> PrivateDesktop::monitorGeometries() const
{
    const QRect first(QPoint(0, 0), m_options.monitorSize);
    if (!m_options.secondMonitor)
        return {first};
    const QRect second(QPoint(0, 0), m_options.secondMonitorSize.value_or(m_options.monitorSize));
    // The first entry is always the primary monitor, whichever side it is on, and setUpMonitors
    // relies on that. With a first of 1000x800 and a second of 600x900, this puts the first at x
    // 600 and the second at 0; otherwise the second starts at x 1000. Both tops are at y 0.
    if (m_options.primaryOnRight)
        return {first.translated(second.width(), 0), second};
    return {first, second.translated(first.width(), 0)};
}

QString PrivateDesktop::homePath() const
{
    return m_root.filePath(QStringLiteral("home"));
}

QString PrivateDesktop::configHome() const
{
    return m_root.filePath(QStringLiteral("config"));
}

// Merges the given entries into Ondrel's defaults file: equal keys are replaced, others kept.
// Values are stored as passed, so they must already have the tagged form that start() writes, such
// as {"bool":true}.
bool PrivateDesktop::storeDefaults(const QJsonObject &defaults) const
{
    const QString folder = configHome() + QStringLiteral("/Ferrick");
    QFile file(folder + QStringLiteral("/app.ferrick.json"));
    QJsonObject stored;
    // A missing file, or one that is not a JSON object, leaves stored empty, and the file is then
    // written with the new entries alone.
    if (file.open(QIODevice::ReadOnly))
        stored = QJsonDocument::fromJson(file.readAll()).object();
    // The same QFile is opened again for writing below, which fails while it is still open for
    // reading.
    file.close();
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        stored.insert(it.key(), it.value());
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(QJsonDocument(stored).toJson()) >= 0;
}

QString PrivateDesktop::dataHome() const
{
    return m_root.filePath(QStringLiteral("data"));
}

QString PrivateDesktop::cacheHome() const
{
    return m_root.filePath(QStringLiteral("cache"));
}

QString PrivateDesktop::runtimeDirectory() const
{
    return m_root.filePath(QStringLiteral("runtime"));
}

QString PrivateDesktop::ondrelDataDirectory() const
{
    return m_root.filePath(QStringLiteral("ondrel-data"));
}

QString PrivateDesktop::temporaryDirectory() const
{
    return m_root.filePath(QStringLiteral("tmp"));
}

QString PrivateDesktop::snapshotPath(const QString &feature) const
{
    // Built on the folder that environment() hands out as TMPDIR, so the test looks where a
    // program started on this desktop puts its temporary files.
    return platform::TestControlChannel::snapshotPathIn(temporaryDirectory(), feature);
}

QString PrivateDesktop::mainThreadStallLogPath() const
{
    // environment() passes this same path to the programs, so the writer of the log and the test
    // that reads it agree on the place.
    return QDir(temporaryDirectory()).filePath(QStringLiteral("ondrel-main-thread-stalls.jsonl"));
}

QString PrivateDesktop::mainThreadDatabaseLogPath() const
{
    return QDir(temporaryDirectory()).filePath(QStringLiteral("ondrel-main-thread-database.jsonl"));
}

QString PrivateDesktop::logsPath() const
{
    return m_root.filePath(QStringLiteral("logs"));
}

QProcessEnvironment PrivateDesktop::environment() const
{
    // Starts from the test process's own environment, so that PATH and the like carry over, and
    // then replaces what would tie a program to the developer's session.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The removals come before the insertions, because DISPLAY, the session bus address and the
    // XDG folders are both in this list and set again below.
    for (const char *name : sessionVariables)
        environment.remove(QString::fromLatin1(name));
    // keys() returns a separate list, so removing entries inside the loop does not disturb it.
    // This too must precede the insertions, or ONDREL_DATA_DIR would be lost again.
    for (const QString &key : environment.keys()) {
        if (key.startsWith(QLatin1String("ONDREL_")))
            environment.remove(key);
    }
    if (!m_display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    if (!m_busAddress.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    environment.insert(QStringLiteral("HOME"), homePath());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory());
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    environment.insert(QStringLiteral("ONDREL_DATA_DIR"), ondrelDataDirectory());
    environment.insert(QStringLiteral("TMPDIR"), temporaryDirectory());
    environment.insert(QString::fromLatin1(core::MainThreadStalls::logVariable), mainThreadStallLogPath());
    environment.insert(QString::fromLatin1(core::MainThreadDatabaseUses::logVariable), mainThreadDatabaseLogPath());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // GTK programs (trayer) would otherwise look for an accessibility bus.
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    if (isGnomeShell()) {
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        // Xvfb's GLX renders in software.
        environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
        if (!m_systemBusAddress.isEmpty())
            environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_systemBusAddress);
    }
    return environment;
}

// Launches a program on the desktop without adding it to m_parts: the caller owns the result,
// which is null when the launch failed, with the reason in error.
std::unique_ptr<SpawnedProgram> PrivateDesktop::startProgram(const QString &program, const QStringList &arguments,
                                                             const QString &logName,
                                                             const QMap<QString, QString> &extraEnvironment,
                                                             QString *error) const
{
    SpawnedProgram::Options options;
    options.program = program;
    options.arguments = arguments;
    options.environment = environment();
    // Applied last, so a caller's value wins over the desktop's; startTonePlayer passes
    // PULSE_SERVER this way.
    for (auto it = extraEnvironment.cbegin(); it != extraEnvironment.cend(); ++it)
        options.environment.insert(it.key(), it.value());
    // The file names come from logName alone, so programs running at the same time need different
    // ones. Helpers such as playerOutput build the same "<logs>/<name>.out" path to wait for a
    // program's lines.
    options.standardOutputPath = QStringLiteral("%1/%2.out").arg(logsPath(), logName);
    options.standardErrorPath = QStringLiteral("%1/%2.err").arg(logsPath(), logName);
    return SpawnedProgram::start(options, error);
}

} // namespace ferrick::e2e
