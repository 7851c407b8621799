#pragma once

#include "SpawnedProgram.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::e2e {

/// A private desktop for one end-to-end test, started in the constructor and
/// ended by process id in the destructor (also when the test failed):
/// - a private session bus (dbus-daemon on a socket in the runtime folder),
/// - Xvfb on a display number it chooses itself (-displayfd), one screen,
///   optionally split into two RandR monitors side by side,
/// - openbox (ready once it has set _NET_SUPPORTING_WM_CHECK), xcompmgr,
/// - optionally trayer as tray host (ready once it owns _NET_SYSTEM_TRAY_S0),
/// - or, with Options::shell GnomeShell, GNOME Shell on X11 as Debian's own
///   desktop runs it (its window manager, compositor and top bar; no tray) on
///   Xvfb with GLX and a private system bus, ready once it has left the
///   overview it starts in,
/// - private HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
///   XDG_RUNTIME_DIR (0700), ONDREL_DATA_DIR and TMPDIR under one temporary
///   folder, so desktops running at once share no file: Ondrel writes its
///   test snapshots, launch report and main-thread stalls into TMPDIR
///   (snapshotPath(), mainThreadStallLogPath()).
/// Programs started on it get environment(); their output goes to logsPath().
/// The test process becomes a child subreaper, so what those programs leave
/// behind (Ondrel's watchdog) is ended by process id too.
class PrivateDesktop
{
public:
    /// What manages the windows: the stand-in window manager, or GNOME Shell.
    enum class Shell { Openbox, GnomeShell };

    struct Options {
        QSize monitorSize{1920, 1080};
        /// GnomeShell leaves out the compositor and the tray host (the shell
        /// is both compositor and a desktop without a tray).
        Shell shell = Shell::Openbox;
        /// Makes the screen twice as wide and splits it into two RandR monitors
        /// ("primary" on the left, "second" on the right), as `xrandr
        /// --setmonitor` would; Xvfb cannot add outputs.
        bool secondMonitor = false;
        /// With secondMonitor: the primary on the right and "second" on the
        /// left, at the desktop's origin (a laptop panel set as the primary
        /// beside an external screen), so root coordinates and the primary's
        /// differ.
        bool primaryOnRight = false;
        /// With secondMonitor: the second monitor's size (both at the top edge);
        /// by default monitorSize.
        std::optional<QSize> secondMonitorSize;
        bool trayHost = true;
        /// Runs xcompmgr; without it translucent windows draw over black.
        bool compositor = true;
        /// Runs openbox on a copy of its system configuration without its own
        /// Alt+Tab and Alt+Shift+Tab, so another program may take them.
        bool windowManagerFreesAltTab = false;
        /// Runs a test notification server ("org.freedesktop.Notifications")
        /// on the bus, which records what it is asked to show
        /// (notificationCalls()) and answers as the person on command.
        bool notificationServer = false;
        /// Starts Ondrel's preferences with the first-run welcome completed, so
        /// it does not open over what a test drives; the welcome's own cases
        /// turn this off.
        bool welcomeCompleted = true;
        /// Method calls the session bus refuses ("interface.Member" each): the
        /// caller gets an access-denied error, as from a service whose policy
        /// or state turns the call away.
        QStringList refusedBusCalls;
    };

    explicit PrivateDesktop(const Options &options);
    PrivateDesktop();
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop &) = delete;
    PrivateDesktop &operator=(const PrivateDesktop &) = delete;

    /// True when every part started.
    bool isRunning() const { return m_failure.isEmpty(); }
    /// Why it is not running; empty when it is.
    QString failure() const { return m_failure; }
    /// True when it failed only because a program is not installed (a test
    /// may then skip, except under CI).
    bool lacksProgram() const { return m_lacksProgram; }
    /// True when tests must fail rather than skip without the desktop (CI=true).
    static bool isRequired();

    const Options &options() const { return m_options; }
    /// ":<n>"
    QByteArray displayName() const { return m_display; }
    QString busAddress() const { return m_busAddress; }
    /// The whole X screen in root coordinates.
    QRect screenGeometry() const;
    /// The monitors as they were set up: one, or two side by side; the primary first.
    QList<QRect> monitorGeometries() const;
    bool hasTrayHost() const { return m_trayHost != nullptr; }
    bool isGnomeShell() const { return m_options.shell == Shell::GnomeShell; }
    /// The process ids of the desktop's own programs, in start order.
    QList<pid_t> processIds() const;

    QString rootPath() const { return m_root.path(); }
    QString homePath() const;
    QString configHome() const;
    /// Adds `defaults` (Ondrel's tagged form, for example {"key": {"bool": true}})
    /// to its defaults file before it starts, keeping what the file holds
    /// (such as the completed welcome).
    bool storeDefaults(const QJsonObject &defaults) const;
    QString dataHome() const;
    QString cacheHome() const;
    QString runtimeDirectory() const;
    /// ONDREL_DATA_DIR: Ondrel's data folder (launch-guard records, databases).
    QString ondrelDataDirectory() const;
    /// TMPDIR of every program on the desktop.
    QString temporaryDirectory() const;
    /// Where Ondrel on this desktop writes the snapshot of a test channel or
    /// report (`feature` "stt", "launch-<pid>"): in temporaryDirectory().
    QString snapshotPath(const QString &feature) const;
    /// Where every Ondrel on this desktop writes its main thread's stalls (one
    /// JSON line each, MainThreadStalls): in temporaryDirectory(), named to
    /// them by environment() (ONDREL_TEST_STALL_LOG; an Ondrel started with
    /// that variable empty does not watch its main thread).
    QString mainThreadStallLogPath() const;
    /// Where every Ondrel on this desktop records the database work its main
    /// thread does or waits for once launched (MainThreadDatabaseUses, named
    /// by ONDREL_TEST_MAIN_DATABASE_LOG): in temporaryDirectory().
    QString mainThreadDatabaseLogPath() const;
    /// Standard output and error of every program started on the desktop.
    QString logsPath() const;

    /// The environment of programs on this desktop: the test's own (PATH,
    /// locale) without any session, display, bus or ONDREL_* variables of the
    /// developer's session, plus this desktop's display, bus and folders
    /// (TMPDIR too), and QT_QPA_PLATFORM=xcb.
    QProcessEnvironment environment() const;

    /// Starts `program` on the desktop with environment() plus `extraEnvironment`;
    /// its output goes to "<logsPath>/<logName>.out" and ".err". Null (with
    /// `error` set) when it cannot start. The caller owns it.
    std::unique_ptr<SpawnedProgram> startProgram(const QString &program, const QStringList &arguments,
                                                 const QString &logName,
                                                 const QMap<QString, QString> &extraEnvironment = {},
                                                 QString *error = nullptr) const;

    /// With Options::notificationServer: every call the server recorded, oldest
    /// first, one JSON object each ("call" is "Notify" or "CloseNotification";
    /// a Notify has "id", "appName", "summary", "body", "actions" as
    /// alternating keys and labels, and "hints").
    QList<QJsonObject> notificationCalls() const;
    /// Waits until the server has recorded a call for which `matches` holds.
    std::optional<QJsonObject> waitForNotificationCall(const std::function<bool(const QJsonObject &)> &matches,
                                                       std::chrono::milliseconds timeout) const;
    /// The person presses `actionKey` ("default": a click on the notification)
    /// on the notification the server gave `id`; the server then closes it.
    bool answerNotification(quint32 id, const QString &actionKey) const;
    /// The notification `id` goes away (1 expired, 2 dismissed by the person).
    bool closeNotification(quint32 id, quint32 reason) const;
    /// The file the server records into.
    QString notificationRecordPath() const;

    /// Leaves the temporary folder (logs, data) on disk after the desktop ends,
    /// for a failed test to be looked into.
    void keepFiles() { m_root.setAutoRemove(false); }

private:
    bool start();
    bool startBus();
    /// Starts a dbus-daemon listening on `socketName` in the runtime folder;
    /// its address once it listens. It refuses `refusedCalls` (as Options::refusedBusCalls).
    std::optional<QString> startBusDaemon(const QString &socketName, const QString &logName,
                                          const QStringList &refusedCalls = {});
    bool startDisplay();
    bool setUpMonitors();
    bool startWindowManager();
    bool startSystemBus();
    bool startGnomeShell();
    bool startCompositor();
    bool startTrayHost();
    bool startNotificationServer();
    bool callNotificationServer(const QString &method, const QVariantList &arguments) const;
    SpawnedProgram *startPart(const QString &program, const QStringList &arguments, const QString &logName);
    bool fail(const QString &why, bool lacksProgram = false);

    Options m_options;
    QTemporaryDir m_root;
    std::vector<std::unique_ptr<SpawnedProgram>> m_parts; // in start order
    SpawnedProgram *m_trayHost = nullptr;
    QByteArray m_display;
    QString m_busAddress;
    QString m_systemBusAddress; // GNOME Shell's private system bus
    QString m_failure;
    bool m_lacksProgram = false;
};

} // namespace ferrick::e2e
