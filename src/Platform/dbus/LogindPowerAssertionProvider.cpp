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
    }
}

std::optional<std::uint32_t> LogindPowerAssertionProvider::create(AwakeAssertionKind kind, const QString &reason)
{
    if (kind == AwakeAssertionKind::PreventIdleSystemSleep) {
        std::optional<QDBusUnixFileDescriptor> fd = inhibitSleep(reason);
        if (!fd)
            return std::nullopt;
        m_held.emplace(++m_nextId, std::move(*fd));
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
    // Dropping the descriptor closes it, which ends the inhibitor.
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
    if (m_sessionBus.isConnected() && m_sessionBus.interface()) {
        const QDBusReply<bool> owned = m_sessionBus.interface()->isServiceRegistered(screenSaverService);
        if (owned.isValid() && owned.value()) {
            QDBusMessage call = QDBusMessage::createMethodCall(screenSaverService,
                                                               QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                               screenSaverService, QStringLiteral("Inhibit"));
            call << QStringLiteral("Ondrel") << reason;
            const QDBusReply<uint> cookie = m_sessionBus.call(call, QDBus::Block, m_timeoutMs);
            if (cookie.isValid())
                hold.screenSaverCookie = cookie.value();
        }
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
