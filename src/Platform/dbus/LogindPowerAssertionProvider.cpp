#include "Platform/dbus/LogindPowerAssertionProvider.h"

#include "Platform/Logger.h"
#include "Platform/x11/X11ErrorTrap.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace ferrick::platform {

namespace {

const Logger &log()
{
    static const Logger logger(QStringLiteral("app.ferrick.awake"), QStringLiteral("awake.assertions"));
    return logger;
}

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString sessionManagerService = QStringLiteral("org.gnome.SessionManager");
const QString sessionManagerPath = QStringLiteral("/org/gnome/SessionManager");

/// Whether `name` has an owner on `bus`.
bool hasOwner(QDBusConnection &bus, const QString &name)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(name);
    return owned.isValid() && owned.value();
}

} // namespace

LogindPowerAssertionProvider::LogindPowerAssertionProvider(QDBusConnection systemBus, QDBusConnection sessionBus,
                                                           int timeoutMs)
    : m_systemBus(std::move(systemBus))
    , m_sessionBus(std::move(sessionBus))
    , m_timeoutMs(timeoutMs)
{
}

LogindPowerAssertionProvider::~LogindPowerAssertionProvider()
{
    for (auto &[id, hold] : m_held) {
        if (auto *screen = std::get_if<ScreenHold>(&hold))
            releaseScreen(*screen);
        else if (auto *sleep = std::get_if<SleepHold>(&hold))
            releaseSleep(*sleep);
    }
}

std::optional<std::uint32_t> LogindPowerAssertionProvider::create(AwakeAssertionKind kind, const QString &reason)
{
    if (kind == AwakeAssertionKind::PreventIdleSystemSleep) {
        std::optional<QDBusUnixFileDescriptor> fd = inhibitSleep(reason);
        if (!fd)
            return std::nullopt;
        m_held.emplace(++m_nextId, SleepHold{std::move(*fd), inhibitSessionSleep(reason)});
        return m_nextId;
    }
    std::optional<ScreenHold> screen = holdScreen(reason);
    if (!screen)
        return std::nullopt;
    m_held.emplace(++m_nextId, *screen);
    return m_nextId;
}

void LogindPowerAssertionProvider::release(std::uint32_t id)
{
    const auto found = m_held.find(id);
    if (found == m_held.end())
        return;
    if (auto *screen = std::get_if<ScreenHold>(&found->second))
        releaseScreen(*screen);
    else if (auto *sleep = std::get_if<SleepHold>(&found->second))
        releaseSleep(*sleep);
    // Dropping the descriptor closes it, which ends the login manager's inhibitor.
    m_held.erase(found);
}

std::optional<QDBusUnixFileDescriptor> LogindPowerAssertionProvider::inhibitSleep(const QString &reason)
{
    if (!m_systemBus.isConnected()) {
        log().error(QStringLiteral("no system bus: keeping awake is refused"));
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Ondrel") << reason << QStringLiteral("block");
    const QDBusReply<QDBusUnixFileDescriptor> reply = m_systemBus.call(call, QDBus::Block, m_timeoutMs);
    if (!reply.isValid() || !reply.value().isValid()) {
        log().error(QStringLiteral("the login manager refused to inhibit sleep: %1").arg(reply.error().message()));
        return std::nullopt;
    }
    return reply.value();
}

std::optional<std::uint32_t> LogindPowerAssertionProvider::inhibitSessionSleep(const QString &reason)
{
    if (!hasOwner(m_sessionBus, sessionManagerService))
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(sessionManagerService, sessionManagerPath, sessionManagerService,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("Ondrel") << uint(0) << reason << uint(sessionInhibitFlags);
    const QDBusReply<uint> cookie = m_sessionBus.call(call, QDBus::Block, m_timeoutMs);
    if (!cookie.isValid()) {
        // The login manager's inhibitor still holds against the system's own idle suspend.
        log().error(QStringLiteral("the session manager refused to inhibit suspend: %1").arg(cookie.error().message()));
        return std::nullopt;
    }
    return cookie.value();
}

void LogindPowerAssertionProvider::releaseSleep(SleepHold &hold)
{
    if (!hold.sessionCookie || !m_sessionBus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(sessionManagerService, sessionManagerPath, sessionManagerService,
                                                       QStringLiteral("Uninhibit"));
    call << uint(*hold.sessionCookie);
    m_sessionBus.asyncCall(call);
    hold.sessionCookie.reset();
}

std::optional<LogindPowerAssertionProvider::ScreenHold> LogindPowerAssertionProvider::holdScreen(const QString &reason)
{
    ScreenHold hold;
    if (Display *display = XOpenDisplay(nullptr)) {
        x11::installErrorHandler();
        int event = 0;
        int error = 0;
        if (XScreenSaverQueryExtension(display, &event, &error)) {
            x11::X11ErrorTrap trap(display);
            XScreenSaverSuspend(display, True);
            if (trap.errorCode() == 0)
                hold.display = display;
        }
        if (!hold.display)
            XCloseDisplay(display);
    }
    if (hasOwner(m_sessionBus, screenSaverService)) {
        QDBusMessage call = QDBusMessage::createMethodCall(screenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                           screenSaverService, QStringLiteral("Inhibit"));
        call << QStringLiteral("Ondrel") << reason;
        const QDBusReply<uint> cookie = m_sessionBus.call(call, QDBus::Block, m_timeoutMs);
        if (cookie.isValid())
            hold.screenSaverCookie = cookie.value();
    }
    if (!hold.display && !hold.screenSaverCookie) {
        log().error(QStringLiteral("neither the X screen saver nor the session's screen saver could be held off"));
        return std::nullopt;
    }
    return hold;
}

void LogindPowerAssertionProvider::releaseScreen(ScreenHold &hold)
{
    if (hold.display) {
        XScreenSaverSuspend(hold.display, False);
        XCloseDisplay(hold.display);
        hold.display = nullptr;
    }
    if (hold.screenSaverCookie && m_sessionBus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(screenSaverService,
                                                           QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                           screenSaverService, QStringLiteral("UnInhibit"));
        call << *hold.screenSaverCookie;
        m_sessionBus.asyncCall(call);
        hold.screenSaverCookie.reset();
    }
}

} // namespace ferrick::platform
