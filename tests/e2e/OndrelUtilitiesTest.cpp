// Keep-awake and the machine readout as a person meets them, against stand-ins
// of the login manager and the power daemon on a private system-like bus: "1
// Hour" from the tray menu adds Ondrel's idle:sleep inhibitor, killing Ondrel
// drops it; "While Codex or Claude Works" holds it while a busy program named
// claude runs and for the hold after (120 s, shortened for the test); and the
// open hub shows the machine line and the battery row.
#include "TargetPaths.h"

#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "PrivateDesktopTest.h"
#include "SettingsPageDriver.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <csignal>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

// Upper bound for the polling waits, not a fixed delay: a wait returns as soon as its condition
// holds, so only a failing case spends the full 30 s.
constexpr auto deadline = 30s;
// python-dbusmock puts its control methods on this interface, beside the interfaces it imitates;
// addBattery() and the falling-battery case call through it.
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

class OndrelUtilities : public PrivateDesktopTest
{
protected:
    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        // A failed ASSERT in the base SetUp() returns only from that function, so its outcome has
        // to be asked for here before desktop() is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The socket lies under the desktop's own root path, which keeps it apart from the
        // machine's real system bus.
        m_address = QStringLiteral("unix:path=") + desktop().rootPath() + QStringLiteral("/system_bus_socket");
        QString error;
        // The daemon plays the system bus but runs with the session configuration, whose policy
        // lets an ordinary user own names such as org.freedesktop.login1; the system policy would
        // refuse them. With --nofork the spawned process stays the daemon itself, so resetting
        // m_systemBus acts on the right process.
        m_systemBus = desktop().startProgram(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--config-file=/usr/share/dbus-1/session.conf"), QStringLiteral("--address=") + m_address,
             QStringLiteral("--nofork"), QStringLiteral("--nopidfile")},
            QStringLiteral("system-bus"), {}, &error);
        ASSERT_TRUE(m_systemBus) << error.toStdString();
        ASSERT_TRUE(connectBus()) << "the system-like bus did not come up";
        for (const QString &templateName : stand_ins()) {
            // The --system switch makes dbusmock use the system bus, and DBUS_SYSTEM_BUS_ADDRESS
            // in its environment turns that into the private one.
            auto mock = desktop().startProgram(
                QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("--template"),
                 templateName},
                QStringLiteral("mock-") + templateName, {{QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address}},
                &error);
            ASSERT_TRUE(mock) << error.toStdString();
            m_mocks.push_back(std::move(mock));
        }
        // Conditional because a derived fixture may leave the login manager out, and waiting for
        // its name would then fail after the whole deadline. The power daemon is in both lists, so
        // its wait is unconditional.
        if (stand_ins().contains(QStringLiteral("logind")))
            ASSERT_TRUE(waitForName(QStringLiteral("org.freedesktop.login1"))) << "no login manager stand-in";
        ASSERT_TRUE(waitForName(QStringLiteral("org.freedesktop.UPower"))) << "no power daemon stand-in";
    }

    /// The dbusmock templates the system-like bus gets.
    virtual QStringList stand_ins() const { return {QStringLiteral("logind"), QStringLiteral("upower")}; }

    void TearDown() override
    {
        endDesktop();
        m_mocks.clear();
        m_systemBus.reset();
        // Qt keeps named connections in a process-wide registry, not in this object, so the entry
        // outlives the fixture unless it is removed by name.
        QDBusConnection::disconnectFromBus(QStringLiteral("utilities-test-system"));
        PrivateDesktopTest::TearDown();
    }

    // Retries until the daemon has created its socket, and leaves the open connection in Qt's
    // registry under the name that bus() looks up.
    bool connectBus()
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            // connectToBus() hands back the existing connection when the name is already known,
            // even one that failed. Without this line, each later try would get the first failure
            // again.
            QDBusConnection::disconnectFromBus(QStringLiteral("utilities-test-system"));
            QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("utilities-test-system"));
            if (bus.isConnected())
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // Returns a handle to the connection registered by connectBus(), not a new connection. It is
    // usable only after connectBus() has returned true and until TearDown() removes the name.
    QDBusConnection bus() const { return QDBusConnection(QStringLiteral("utilities-test-system")); }

    bool waitForName(const QString &name)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            if (bus().interface()->isServiceRegistered(name).value())
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    /// The login manager stand-in's inhibitors as "what who why mode".
    QStringList inhibitors()
    {
        const QDBusMessage reply = bus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors")));
        // An error reply or one without arguments gives an empty list, the same result as a login
        // manager with no inhibitors.
        QStringList list;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return list;
        // The reply is an array of structures, for which no C++ type is registered here, so Qt
        // leaves it as a raw QDBusArgument that must be walked by hand. Each begin call needs its
        // matching end call, in the order the data is laid out.
        const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString what, who, why, mode;
            // The user and process ids are dropped from the result but still have to be read,
            // because the fields of a structure can only be taken in sequence.
            uint uid = 0, pid = 0;
            argument.beginStructure();
            argument >> what >> who >> why >> mode >> uid >> pid;
            argument.endStructure();
            // For Ondrel's own entry this gives "idle:sleep Ondrel Ondrel keeps this computer
            // awake block": the first "Ondrel" is who, the second begins the why text.
            list << QStringList{what, who, why, mode}.join(QLatin1Char(' '));
        }
        argument.endArray();
        return list;
    }

    // Fetches a fresh list for each try and stops at the first one the predicate accepts. It
    // returns false after the deadline, so the caller decides whether that is fatal. It suits
    // states that are expected to arrive; that nothing happens needs a fixed wait instead.
    bool waitForInhibitors(const std::function<bool(const QStringList &)> &matches)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            if (matches(inhibitors()))
                return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    /// Adds a discharging battery at `percent` to the power daemon stand-in.
    void addBattery(double percent)
    {
        QDBusMessage add = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UPower"),
                                                          QStringLiteral("/org/freedesktop/UPower"), mockInterface,
                                                          QStringLiteral("AddDischargingBattery"));
        // The name BAT0 becomes the last part of the device's object path, which the
        // falling-battery case uses to address it. The cast matters to the wire type: a plain 3600
        // would be sent as a 32-bit integer.
        add << QStringLiteral("BAT0") << QStringLiteral("Test battery") << percent << qint64(3600);
        const QDBusMessage reply = bus().call(add);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Reads m_environment at the moment of the call, so a case has to fill it before starting
    // Ondrel; later inserts have no effect on the running process.
    OndrelProcess &startOnTestBus()
    {
        OndrelProcess::Options options;
        options.arguments = {QStringLiteral("--gate-no-banner")};
        options.environment = m_environment;
        // Inserted after the copy, so the private bus wins even if a case put the same key into
        // m_environment.
        options.environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        return startOndrel(options);
    }

    // Matching on the process id keeps another program's tray icon from being taken for Ondrel's.
    std::optional<WindowInfo> trayIcon(pid_t pid)
    {
        return windows().waitForTrayIcon([pid](const WindowInfo &w) { return w.pid == pid; }, deadline);
    }

    /// Opens the status menu from the tray icon and hovers down it until a
    /// submenu opens beside it (the keep-awake one is the first); the point of
    /// its item, or none.
    std::optional<QPoint> openKeepAwakeSubmenu(pid_t pid, const WindowInfo &icon)
    {
        const std::optional<WindowInfo> opened = openTrayIconMenu(icon);
        if (!opened)
            return std::nullopt;
        const WindowInfo &menu = *opened;
        // Steps of 6 pixels are smaller than a menu row, so no row is jumped over. With a menu
        // whose top is at 30, the pointer visits y = 36, 42, 48 and so on, until a submenu appears
        // or the bottom is reached.
        for (int y = menu.geometry.top() + 6; y < menu.geometry.bottom(); y += 6) {
            const QPoint point(menu.geometry.center().x(), y);
            input().moveTo(point);
            // A menu opens a submenu only after the pointer has rested on its item for a moment,
            // so the windows are listed after this pause, not straight after the move.
            std::this_thread::sleep_for(350ms);
            // Besides the submenu, Ondrel's other windows are in this list. The geometry test
            // rules out the menu itself, and the height range, 151 to 599, leaves out small popups
            // and very tall windows.
            for (const WindowInfo &w : windows().windowsOf(pid)) {
                // The submenu opens beside the menu, on whichever side has room.
                if (w.isViewable && w.isOverrideRedirect && w.geometry != menu.geometry && w.geometry.height() > 150
                    && w.geometry.height() < 600)
                    return point;
            }
        }
        return std::nullopt;
    }

    /// Starts Ondrel on the test bus, waits until it has launched and shows
    /// its tray icon, and opens the keep-awake submenu; false when one of
    /// these fails. ondrel() is the started Ondrel from then on.
    bool startWithKeepAwakeSubmenu()
    {
        // The steps depend on each other: the tray icon is looked for only once Ondrel has
        // launched, and the submenu overload without arguments reads both m_ondrel and m_icon.
        OndrelProcess &ondrel = startOnTestBus();
        if (!ondrel.isStarted() || !waitForLaunched(ondrel.pid()))
            return false;
        // Set only after a successful launch. When this method returns false earlier, m_ondrel is
        // still null, which is why the cases wrap the call in ASSERT_TRUE.
        m_ondrel = &ondrel;
        m_icon = trayIcon(ondrel.pid());
        return m_icon && openKeepAwakeSubmenu();
    }

    // Dereferences m_ondrel without a check, so it may be called only after
    // startWithKeepAwakeSubmenu() has returned true. Cases that call startOndrel() themselves keep
    // their own reference.
    OndrelProcess &ondrel() { return *m_ondrel; }

    /// Opens the keep-awake submenu again from the tray icon of ondrel().
    bool openKeepAwakeSubmenu() { return m_icon && openKeepAwakeSubmenu(m_ondrel->pid(), *m_icon).has_value(); }

    /// In the open submenu: the state line, Off, then (past the separator)
    /// 30 Minutes and 1 Hour.
    void chooseOneHour()
    {
        // Right moves the keyboard from the hovered item into the submenu and lands on its first
        // entry, the state line.
        ASSERT_TRUE(input().pressChord(QStringLiteral("Right")));
        // Counting from the state line, the three presses reach Off, 30 Minutes and 1 Hour; the
        // separator takes no press. A new entry above 1 Hour would make this choose something
        // else.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
        ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    }

    // Sets the power daemon's overall flag, which is separate from the battery device that
    // addBattery() creates. The cut-off cases set both, so that the machine has a battery and is
    // running on it.
    void setOnBattery(bool onBattery)
    {
        QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UPower"),
                                                          QStringLiteral("/org/freedesktop/UPower"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Set"));
        // Properties.Set expects its value as a D-Bus variant; the QDBusVariant wrapper makes it
        // one, where a bare bool would be sent as a plain boolean.
        set << QStringLiteral("org.freedesktop.UPower") << QStringLiteral("OnBattery")
            << QVariant::fromValue(QDBusVariant(onBattery));
        const QDBusMessage reply = bus().call(set);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    QString m_address;
    /// More environment for the Ondrel a case starts.
    QMap<QString, QString> m_environment;
    // Points at the process startOndrel() returned; it is not owned here.
    OndrelProcess *m_ondrel = nullptr;
    // Kept from the launch so the menu can be reopened without a new search, which relies on the
    // icon staying where it was.
    std::optional<WindowInfo> m_icon;
    std::unique_ptr<SpawnedProgram> m_systemBus;
    // Declared after m_systemBus and so destroyed before it, the same order TearDown() follows.
    std::vector<std::unique_ptr<SpawnedProgram>> m_mocks;
};

TEST_F(OndrelUtilities, OneHourFromTheTrayHoldsTheSleepInhibitorUntilOndrelIsKilled)
{
    ASSERT_TRUE(startWithKeepAwakeSubmenu()) << windows().describeAll().toStdString();
    OndrelProcess &ondrel = this->ondrel();
    // Shows that merely running and opening the menu holds nothing, so the inhibitor seen below
    // comes from the choice.
    EXPECT_TRUE(inhibitors().isEmpty());
    saveScreenshot(QStringLiteral("submenu-off"));
    chooseOneHour();

    EXPECT_TRUE(waitForInhibitors([](const QStringList &list) {
        // Compares the whole list, so a second inhibitor or another what, who, why or mode fails
        // as well.
        return list == QStringList{QStringLiteral("idle:sleep Ondrel Ondrel keeps this computer awake block")};
    })) << inhibitors().join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(openKeepAwakeSubmenu());
    saveScreenshot(QStringLiteral("submenu-one-hour"));
    // Two presses, one for the submenu and one for the menu it hangs from.
    input().pressChord(QStringLiteral("Escape"));
    input().pressChord(QStringLiteral("Escape"));

    // A crash drops the inhibitor with its descriptor.
    ASSERT_TRUE(ondrel.sendSignal(SIGKILL));
    // SIGKILL cannot be caught, so none of Ondrel's own cleanup runs. Waiting for the exit first
    // means the list read next is that of a process that is really gone.
    ASSERT_TRUE(ondrel.waitForExit(deadline));
    EXPECT_TRUE(waitForInhibitors([](const QStringList &list) { return list.isEmpty(); }))
        << inhibitors().join(QLatin1Char('\n')).toStdString();
}

TEST_F(OndrelUtilities, TheSessionManagersSuspendInhibitorIsHeldWithTheLoginManagersAndIdleStaysFree)
{
    // The session manager stand-in on the desktop's session bus.
    QString error;
    auto sessionManager = desktop().startProgram(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"), QStringLiteral("--template"),
         QStringLiteral(ONDREL_E2E_SESSION_MANAGER_TEMPLATE)},
        QStringLiteral("mock-session-manager"), {}, &error);
    ASSERT_TRUE(sessionManager) << error.toStdString();
    const QString connection = QStringLiteral("utilities-test-session");
    // Clears an entry left by an earlier run of this case in the same process that stopped at an
    // ASSERT before reaching the disconnect at the end.
    QDBusConnection::disconnectFromBus(connection);
    QDBusConnection session = QDBusConnection::connectToBus(desktop().busAddress(), connection);
    ASSERT_TRUE(session.isConnected());
    const auto sessionInhibitors = [&] {
        const QDBusReply<QStringList> reply = session.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
            QStringLiteral("org.gnome.SessionManager"), QStringLiteral("ListInhibitors")));
        return reply.isValid() ? std::optional<QStringList>(reply.value()) : std::nullopt;
    };
    const auto waitForSessionInhibitors = [&](const QStringList &expected) {
        return windows().waitUntil([&] { return sessionInhibitors() == expected; }, deadline);
    };
    ASSERT_TRUE(waitForSessionInhibitors({})) << "no session manager stand-in";

    ASSERT_TRUE(startWithKeepAwakeSubmenu()) << windows().describeAll().toStdString();
    chooseOneHour();
    // Suspend (4) alone, beside the login manager's inhibitor: with the screen
    // switch off the session still dims, blanks and locks when idle (8).
    const QStringList held{QStringLiteral("Ondrel Ondrel keeps this computer awake 4")};
    EXPECT_TRUE(waitForSessionInhibitors(held)) << sessionInhibitors().value_or(QStringList()).join(u'\n').toStdString();
    // A count is enough here, since the first case already checks the entry's exact text.
    EXPECT_TRUE(waitForInhibitors([](const QStringList &list) { return list.size() == 1; }));

    // Off releases both.
    ASSERT_TRUE(openKeepAwakeSubmenu());
    // Right lands on the state line, and a single Down from there is Off.
    ASSERT_TRUE(input().pressChord(QStringLiteral("Right")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    EXPECT_TRUE(waitForSessionInhibitors({})) << sessionInhibitors().value_or(QStringList()).join(u'\n').toStdString();
    EXPECT_TRUE(waitForInhibitors([](const QStringList &list) { return list.isEmpty(); }));

    // Held again, then a crash: none is left.
    ASSERT_TRUE(openKeepAwakeSubmenu());
    chooseOneHour();
    ASSERT_TRUE(waitForSessionInhibitors(held));
    OndrelProcess &ondrel = this->ondrel();
    ASSERT_TRUE(ondrel.sendSignal(SIGKILL));
    ASSERT_TRUE(ondrel.waitForExit(deadline));
    EXPECT_TRUE(waitForSessionInhibitors({})) << sessionInhibitors().value_or(QStringList()).join(u'\n').toStdString();
    EXPECT_TRUE(waitForInhibitors([](const QStringList &list) { return list.isEmpty(); }));
    QDBusConnection::disconnectFromBus(connection);
}

TEST_F(OndrelUtilities, WhileAnAgentWorksTheInhibitorIsHeldAndReleasedTheHoldAfterItEnds)
{
    // The hold is 120 s; this test build is told 20 s, and the case measures
    // the release against that.
    constexpr auto hold = 20s;
    // Has to be in m_environment before startWithKeepAwakeSubmenu(), which copies it into the new
    // process.
    m_environment.insert(QStringLiteral("ONDREL_TEST_AGENT_HOLD_SECONDS"), QString::number(hold.count()));
    // A busy script named as the agent's command is.
    const QString agent = desktop().rootPath() + QStringLiteral("/claude");
    {
        // The inner block closes the file before the script is run: this flushes the text, and
        // Linux refuses to execute a file that is still open for writing.
        QFile script(agent);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The loop uses only shell built-ins, so the processor time is spent in this one process
        // and not in children. Linux names a process started from a script after the script file,
        // here "claude".
        script.write("#!/bin/sh\nwhile :; do :; done\n");
    }
    ASSERT_TRUE(QFile::setPermissions(agent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    ASSERT_TRUE(startWithKeepAwakeSubmenu()) << windows().describeAll().toStdString();
    // The state line, Off, 30 Minutes … 12 Hours, Until I Turn It Off, then the last.
    ASSERT_TRUE(input().pressChord(QStringLiteral("Right")));
    // From the state line at 0, Off is 1, 30 Minutes to 12 Hours are 2 to 7, Until I Turn It Off
    // is 8 and the agent choice is 9.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    std::this_thread::sleep_for(1s); // the closed menu leaves the screen
    ASSERT_TRUE(openKeepAwakeSubmenu());
    saveScreenshot(QStringLiteral("submenu-waiting"));
    input().pressChord(QStringLiteral("Escape"));
    input().pressChord(QStringLiteral("Escape"));
    // Choosing the mode must not hold anything by itself; only then does the inhibitor seen below
    // show that the agent was noticed.
    EXPECT_TRUE(inhibitors().isEmpty()) << "held with no agent at work";

    QString error;
    auto busy = desktop().startProgram(agent, {}, QStringLiteral("claude"), {}, &error);
    ASSERT_TRUE(busy) << error.toStdString();
    // Within two 5 s ticks (and the first sample, which only sets the baseline).
    const auto startedAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitForInhibitors([](const QStringList &list) { return list.size() == 1; }))
        << inhibitors().join(QLatin1Char('\n')).toStdString();
    // The wait above would accept up to 30 s, so this is the stricter check. A baseline sample and
    // two more, 5 s apart, fit into 15 s, which leaves 1 s for polling.
    EXPECT_LT(std::chrono::steady_clock::now() - startedAt, 16s) << "the agent was noticed late";

    // It ends: the inhibitor stays for the hold, then goes within a tick.
    busy.reset();
    const auto endedAt = std::chrono::steady_clock::now();
    // Gives up after 50 s, the 20 s hold plus 30 s, so an inhibitor that is never released ends in
    // a failed check and not in an endless loop.
    while (!inhibitors().isEmpty() && std::chrono::steady_clock::now() - endedAt < hold + 30s)
        std::this_thread::sleep_for(250ms);
    const auto heldFor = std::chrono::steady_clock::now() - endedAt;
    EXPECT_TRUE(inhibitors().isEmpty()) << "still held 30 s after the hold";
    // With a hold of 20 s the accepted range is 10 s to 40 s. The lower bound is what tells a real
    // hold from a release as soon as the agent ends; the slack on both sides allows for the 5 s
    // ticks.
    EXPECT_GT(heldFor, hold - 10s) << "released before the hold";
    EXPECT_LT(heldFor, hold + 20s);
    ASSERT_TRUE(openKeepAwakeSubmenu());
    saveScreenshot(QStringLiteral("submenu-released"));
    input().pressChord(QStringLiteral("Escape"));
    input().pressChord(QStringLiteral("Escape"));
}

TEST_F(OndrelUtilities, KeepingTheScreenOnHoldsTheScreenSaverOffUntilOff)
{
    // Stored before Ondrel is started, so the setting is in place from its first moment.
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.keepawake.keepsDisplayOn"), QStringLiteral("-bool"),
                             QStringLiteral("true")));
    // The desktop's screen saver blanks the screen after one idle second.
    Display *display = XOpenDisplay(desktop().displayName().constData());
    ASSERT_NE(display, nullptr);
    XSetScreenSaver(display, 1, 1, PreferBlanking, AllowExposures);
    // Xlib only queues the request above; without the sync it could stay in the queue while
    // blanked() sleeps, and the saver would keep its old timing.
    XSync(display, False);
    // Whether the saver is on after three idle seconds, as the server reports it.
    const auto blanked = [&] {
        // Three seconds are well past the one-second timeout. No input may be sent during this
        // sleep, since it would start the idle time again.
        std::this_thread::sleep_for(3s);
        XScreenSaverInfo *info = XScreenSaverAllocInfo();
        // Only ScreenSaverOn counts. A saver that is off or disabled, or a query that fails, reads
        // as not blanked.
        const bool on = info && XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)
            && info->state == ScreenSaverOn;
        XFree(info);
        return on;
    };
    // The control measurement: if the server did not blank on its own, the later check that it
    // stays unblanked would pass without proving anything.
    ASSERT_TRUE(blanked()) << "the desktop's own saver does not blank";

    ASSERT_TRUE(startWithKeepAwakeSubmenu()) << windows().describeAll().toStdString();
    chooseOneHour();
    EXPECT_TRUE(waitForInhibitors([](const QStringList &list) { return !list.isEmpty(); }));
    // Pointer motion counts as input, so it ends a running saver and restarts the idle time. The
    // three seconds measured next then lie wholly within the time the inhibitor is held.
    input().moveTo(QPoint(10, 10));
    EXPECT_FALSE(blanked()) << "the saver ran while the screen is kept on";
    saveScreenshot(QStringLiteral("kept-on"));

    // Off lets the saver run again.
    ASSERT_TRUE(openKeepAwakeSubmenu());
    ASSERT_TRUE(input().pressChord(QStringLiteral("Right")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    EXPECT_TRUE(waitForInhibitors([](const QStringList &list) { return list.isEmpty(); }))
        << inhibitors().join(QLatin1Char('\n')).toStdString();
    // Same reset as before: blanking seen after this must have begun after Off was chosen.
    input().moveTo(QPoint(10, 10));
    EXPECT_TRUE(blanked()) << "the saver stayed held after Off";
    XCloseDisplay(display);
}

TEST_F(OndrelUtilities, BatteryBelowTheCutOffTurnsTheStartDown)
{
    // 18 % is below the 20 % cut-off and is set before Ondrel starts, so the choice meets a low
    // battery from the outset.
    addBattery(18);
    setOnBattery(true);
    ASSERT_TRUE(startWithKeepAwakeSubmenu()) << windows().describeAll().toStdString();
    chooseOneHour();
    // Nothing is expected to happen, and that cannot be polled for: an empty list would be
    // accepted at once. The fixed wait gives a wrongly taken inhibitor time to appear.
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(inhibitors().isEmpty()) << inhibitors().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(openKeepAwakeSubmenu());
    saveScreenshot(QStringLiteral("submenu-battery-low"));
}

TEST_F(OndrelUtilities, BatteryFallingToTheCutOffEndsARunningSessionAtTheNextTick)
{
    // 64 % is above the 20 % cut-off, so the session can start and there is something to end
    // later.
    addBattery(64);
    setOnBattery(true);
    ASSERT_TRUE(startWithKeepAwakeSubmenu()) << windows().describeAll().toStdString();
    chooseOneHour();
    ASSERT_TRUE(waitForInhibitors([](const QStringList &list) { return !list.isEmpty(); }));

    // The battery falls to 18 %, below the 20 % cut-off: the session ends at the next 5 s tick.
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UPower"),
                                                      QStringLiteral("/org/freedesktop/UPower"), mockInterface,
                                                      QStringLiteral("SetDeviceProperties"));
    // The path is that of the BAT0 device made by addBattery(). Percentage is a double in UPower,
    // hence 18.0 and not 18.
    set << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/UPower/devices/BAT0")))
        << QVariantMap{{QStringLiteral("Percentage"), QVariant::fromValue(QDBusVariant(18.0))}};
    const QDBusMessage reply = bus().call(set);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(waitForInhibitors([](const QStringList &list) { return list.isEmpty(); }))
        << inhibitors().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(openKeepAwakeSubmenu());
    saveScreenshot(QStringLiteral("submenu-battery-fell"));
}

TEST_F(OndrelUtilities, OpenHubShowsTheMachineLineAndTheBatteryRowAndAReopenedHubAtOnce)
{
    addBattery(64);
    AccessibilityBus accessibility(desktop(), true);
    ASSERT_TRUE(accessibility.isRunning()) << accessibility.failure().toStdString();
    // Started directly, without the tray menu helper, so m_environment is not used here and the
    // bus address must be passed by hand.
    OndrelProcess &ondrel = startOndrel(
        {{QStringLiteral("--gate-no-banner")},
         {{QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address}, {QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid));
    AccessibleTree tree(accessibility.address(), pid);
    // Finds the closed notch by shape: at most 4 pixels from the top edge and under 200 high. The
    // open panel is told apart by being taller than 200.
    const auto notch = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4 && w.geometry.height() < 200; },
        deadline);
    ASSERT_TRUE(notch) << windows().describeAll().toStdString();
    // Clicks where the closed notch was found and waits for the taller window; used for both the
    // first opening and the reopening.
    const auto openPanel = [&] {
        input().clickAt(notch->geometry.center());
        return windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    };
    ASSERT_TRUE(openPanel()) << windows().describeAll().toStdString();
    // The machine line comes with the second sample, 2 s after the panel opened.
    EXPECT_TRUE(tree.waitFor(QStringLiteral("System: CPU "), 10s));
    EXPECT_TRUE(tree.waitFor(QStringLiteral("Battery: "), 10s));
    saveScreenshot(QStringLiteral("hub-footer"));

    // Reopened, the last line shows at once, before the first new sample.
    ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
    // Without this wait the next openPanel() could match the old panel while it is still on
    // screen, and the time would be measured against the wrong one.
    ASSERT_TRUE(windows().waitForNoWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline));
    ASSERT_TRUE(openPanel());
    // The clock starts once the panel is visible, so the time it takes to open is not counted
    // against the line.
    const auto reopened = std::chrono::steady_clock::now();
    EXPECT_TRUE(tree.waitFor(QStringLiteral("System: CPU "), 10s));
    // A line made from new samples needs about 2 s, so one seen within 1.5 s must be the kept one.
    // The longer 10 s wait above separates a late line from a missing one.
    EXPECT_LT(std::chrono::steady_clock::now() - reopened, 1500ms) << "the line waited for a new sample";
    saveScreenshot(QStringLiteral("hub-footer-reopened"));
}

TEST_F(OndrelUtilities, TheBatteryChannelProbesTheRowAndSuppressionHidesTheBattery)
{
    const QString batterySnapshot = snapshotPath(QStringLiteral("battery"));
    // Removes a snapshot from an earlier run, so whatever is read later was written by this
    // Ondrel.
    QFile::remove(batterySnapshot);
    addBattery(64);
    // Written before the start so that the setting is there when Ondrel launches.
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestBatteryControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    OndrelProcess &ondrel = startOndrel(
        {{QStringLiteral("--gate-no-banner")},
         {{QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address}, {QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForLaunched(ondrel.pid()));

    // A missing file and one that does not parse, such as a half-written one, both give an empty
    // object, so the caller simply polls again.
    const auto snapshot = [&] {
        QFile file(batterySnapshot);
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    };
    // Sends a command until the snapshot it writes is there (one sent before the channel listens is lost).
    const auto answer = [&](const QString &payload, const QString &command) {
        // Ten tries of 3 s each give about 30 s in all, in line with the other waits.
        for (int attempt = 0; attempt < 10; ++attempt) {
            // Deleted before each send, or the file from an earlier command of the same name could
            // pass for the answer to this one.
            QFile::remove(batterySnapshot);
            // The command goes out as a signal, which has no reply; the snapshot file is the only
            // answer.
            runOnDesktop(QStringLiteral("dbus-send"),
                         {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                          QStringLiteral("/app/ferrick/DistributedNotifications"),
                          QStringLiteral("app.ferrick.DistributedNotifications.Notification"),
                          QStringLiteral("string:app.ferrick.test.battery.command"), payload});
            // The snapshot repeats the command's name, which ties the file to the command just
            // sent.
            if (windows().waitUntil([&] { return snapshot().value(QStringLiteral("command")).toString() == command; }, 3s))
                return snapshot();
        }
        // An empty object means that no try was answered.
        return QJsonObject();
    };

    const QJsonObject probe = answer(QStringLiteral("dict:string:string:cmd,probe"), QStringLiteral("probe"));
    ASSERT_FALSE(probe.isEmpty());
    EXPECT_TRUE(probe.value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(probe.value(QStringLiteral("hasBattery")).toBool());
    EXPECT_TRUE(probe.value(QStringLiteral("readLine")).toString().startsWith(QStringLiteral("Battery ")))
        << probe.value(QStringLiteral("readLine")).toString().toStdString();
    EXPECT_TRUE(probe.value(QStringLiteral("rowDrawn")).toBool());
    EXPECT_GT(probe.value(QStringLiteral("panelWidth")).toDouble(), 0);

    // dbus-send reads a dict as a flat run of keys and values, so this is cmd = suppressRead and
    // value = true, with the "true" sent as a string.
    const QJsonObject suppressed = answer(QStringLiteral("dict:string:string:cmd,suppressRead,value,true"),
                                          QStringLiteral("suppressRead"));
    EXPECT_TRUE(suppressed.value(QStringLiteral("suppressed")).toBool());
    const QJsonObject withoutBattery = answer(QStringLiteral("dict:string:string:cmd,probe"), QStringLiteral("probe"));
    // isNull() holds only for an explicit JSON null. A missing key would be undefined and fail
    // here, so the snapshot has to name readLine and leave it empty.
    EXPECT_TRUE(withoutBattery.value(QStringLiteral("readLine")).isNull());
    const QJsonObject lifted = answer(QStringLiteral("dict:string:string:cmd,suppressRead,value,false"),
                                      QStringLiteral("suppressRead"));
    EXPECT_FALSE(lifted.value(QStringLiteral("suppressed")).toBool());
}

/// A system without a login manager.
// The General page's keep-awake rows keep the keyboard while their state line
// changes: with "While Codex or Claude works" chosen, an agent starting turns
// "Waiting for Codex or Claude to work" into "On — Codex or Claude is working";
// the focused choice stays the same control, still focused.
TEST_F(OndrelUtilities, TheKeepAwakeChoiceKeepsTheKeyboardWhileItsStateLineChanges)
{
    // Only written here; it is run much later, once the choice has the keyboard, so that the state
    // line changes under a focused control.
    const QString agent = desktop().rootPath() + QStringLiteral("/claude");
    {
        QFile script(agent);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nwhile :; do :; done\n");
    }
    ASSERT_TRUE(QFile::setPermissions(agent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    AccessibilityBus accessibility(desktop(), true);
    ASSERT_TRUE(accessibility.isRunning()) << accessibility.failure().toStdString();
    m_environment.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32"));
    // Makes Qt expose its accessible objects even when no assistive program has announced itself.
    m_environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    ASSERT_TRUE(startWithKeepAwakeSubmenu()) << windows().describeAll().toStdString();
    // The state line, Off, 30 Minutes … 12 Hours, Until I Turn It Off, then the last.
    ASSERT_TRUE(input().pressChord(QStringLiteral("Right")));
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    const pid_t pid = ondrel().pid();
    // The tray menu closes.
    ASSERT_TRUE(windows().waitForNoWindow(
        [pid](const WindowInfo &w) {
            // Waits for the menu and its submenu to go, since an open menu takes the keys that
            // openHubByKeyboard() sends next.
            return w.pid == pid && w.isOverrideRedirect && w.isViewable && w.geometry.height() > 100 && w.geometry.height() < 600;
        },
        deadline));

    AccessibleTree tree(accessibility.address(), pid);
    const std::optional<WindowInfo> panel = openHubByKeyboard(windows(), input(), pid, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    ASSERT_TRUE(openSettingsPage(windows(), input(), *panel, deadline));
    // The row's label side speaks its state line as its description; the choice is the pressable one.
    const auto stateLine = [&] {
        // The label side and the choice share one accessible name, so the search tells them apart:
        // the label side is not pressable and carries a description.
        const std::optional<AccessibleRef> row = tree.find(QStringLiteral("Keep this computer awake"), [&](const AccessibleRef &ref) {
            return !tree.isPressable(ref) && !tree.property(ref, QStringLiteral("Description")).isEmpty();
        });
        // An empty text when the row is not found, for instance before the page is built, lets the
        // waits below go on polling.
        return row ? tree.property(*row, QStringLiteral("Description")) : QString();
    };
    ASSERT_TRUE(windows().waitUntil([&] { return stateLine().startsWith(QStringLiteral("Waiting for Codex")); }, deadline))
        << stateLine().toStdString();
    // Used before and after the change, so both searches apply the same test. The showing state
    // leaves out controls that exist but are not on screen.
    const auto isChoice = [&](const AccessibleRef &ref) {
        return tree.isPressable(ref) && tree.hasState(ref, AccessibleTree::showingState);
    };
    const std::optional<AccessibleRef> choice = tree.waitForNamed(QStringLiteral("Keep this computer awake"), deadline, isChoice);
    ASSERT_TRUE(choice);
    ASSERT_TRUE(tree.doAction(*choice, QStringLiteral("SetFocus")));
    ASSERT_TRUE(windows().waitUntil([&] { return tree.hasState(*choice, AccessibleTree::focusedState); }, 10s));

    QString error;
    // Started only after the focus is confirmed, so a lost focus later can be put down to the
    // state line changing.
    auto busy = desktop().startProgram(agent, {}, QStringLiteral("claude"), {}, &error);
    ASSERT_TRUE(busy) << error.toStdString();
    ASSERT_TRUE(windows().waitUntil([&] { return stateLine().startsWith(QStringLiteral("On \u2014 Codex")); }, deadline))
        << stateLine().toStdString();
    saveScreenshot(QStringLiteral("keep-awake-working"));
    // Searched for afresh, not reused: a rebuilt control would turn up under a different
    // reference, and the comparison below would show it.
    const std::optional<AccessibleRef> after = tree.find(QStringLiteral("Keep this computer awake"), isChoice);
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, *choice) << "the choice was made anew";
    EXPECT_TRUE(tree.hasState(*after, AccessibleTree::focusedState)) << "the keyboard left the choice";
}

class OndrelUtilitiesWithoutLogin : public OndrelUtilities
{
protected:
    // SetUp() reads this list through the virtual call, so it neither starts logind nor waits for
    // it. Nothing owns org.freedesktop.login1 on this bus, and a call to it fails.
    QStringList stand_ins() const override { return {QStringLiteral("upower")}; }
};

TEST_F(OndrelUtilitiesWithoutLogin, OneHourIsRefusedAndSaysSo)
{
    ASSERT_TRUE(startWithKeepAwakeSubmenu()) << windows().describeAll().toStdString();
    OndrelProcess &ondrel = this->ondrel();
    chooseOneHour();
    const auto end = std::chrono::steady_clock::now() + deadline;
    // With no login manager inhibitors() is empty whatever Ondrel does, so the case watches for
    // the message on standard error instead.
    while (!ondrel.standardError().contains(QStringLiteral("the login manager refused to inhibit sleep"))
           && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(200ms);
    // Checked again after the loop, because the loop also ends when the deadline passes.
    EXPECT_TRUE(ondrel.standardError().contains(QStringLiteral("the login manager refused to inhibit sleep")))
        << ondrel.standardError().toStdString();
    std::this_thread::sleep_for(1s); // the closed menu leaves the screen
    ASSERT_TRUE(openKeepAwakeSubmenu());
    saveScreenshot(QStringLiteral("submenu-refused"));
}

} // namespace

} // namespace ferrick::e2e
