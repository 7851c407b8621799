#include "Platform/dbus/LogindPowerAssertionProvider.h"

#include "Platform/Logger.h"
#include "Platform/x11/X11ErrorTrap.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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

/// An answer to an inhibit call may take long; it is waited for off the
/// caller's path, and whatever arrives is kept or given back.
constexpr int sessionAnswerTimeoutMs = 10 * 60 * 1000;

/// Gives a session inhibitor's cookie back to the service that handed it out.
template<typename Inhibit>
void giveBack(QDBusConnection &bus, const Inhibit &inhibit)
{
    if (!bus.isConnected() || !inhibit.cookie)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(inhibit.service, inhibit.path, inhibit.interface, inhibit.uninhibit);
    call << uint(*inhibit.cookie);
    bus.asyncCall(call);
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
            releaseSession(sleep->session);
    }
}

std::optional<std::uint32_t> LogindPowerAssertionProvider::create(AwakeAssertionKind kind, const QString &reason)
{
    if (kind == AwakeAssertionKind::PreventIdleSystemSleep) {
        std::optional<QDBusUnixFileDescriptor> fd = inhibitSleep(reason);
        if (!fd)
            return std::nullopt;
        SleepHold hold{std::move(*fd), {}};
        inhibitSession(hold.session, reason, sessionSuspendFlags);
        m_held.emplace(++m_nextId, std::move(hold));
        return m_nextId;
    }
    std::optional<ScreenHold> screen = holdScreen(reason);
    if (!screen)
        return std::nullopt;
    m_held.emplace(++m_nextId, std::move(*screen));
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
        releaseSession(sleep->session);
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

void LogindPowerAssertionProvider::inhibitSession(SessionInhibits &into, const QString &reason, std::uint32_t flags)
{
    if (!hasOwner(m_sessionBus, sessionManagerService))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(sessionManagerService, sessionManagerPath, sessionManagerService,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("Ondrel") << uint(0) << reason << uint(flags);
    ask(into, call, QStringLiteral("Uninhibit"));
}

void LogindPowerAssertionProvider::inhibitScreenSaver(SessionInhibits &into, const QString &reason)
{
    if (!hasOwner(m_sessionBus, screenSaverService))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(screenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                       screenSaverService, QStringLiteral("Inhibit"));
    call << QStringLiteral("Ondrel") << reason;
    ask(into, call, QStringLiteral("UnInhibit"));
}

void LogindPowerAssertionProvider::ask(SessionInhibits &into, const QDBusMessage &call, const QString &uninhibit)
{
    auto inhibit = std::make_shared<SessionInhibit>();
    inhibit->service = call.service();
    inhibit->path = call.path();
    inhibit->interface = call.interface();
    inhibit->uninhibit = uninhibit;
    into.push_back(inhibit);
    auto *watcher = new QDBusPendingCallWatcher(m_sessionBus.asyncCall(call, sessionAnswerTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [inhibit, bus = m_sessionBus](QDBusPendingCallWatcher *answered) mutable {
                         answered->deleteLater();
                         const QDBusPendingReply<uint> cookie = *answered;
                         if (cookie.isError()) {
                             // The login manager's inhibitor or the X screen saver still holds.
                             log().error(QStringLiteral("%1 refused to inhibit: %2")
                                             .arg(inhibit->service, cookie.error().message()));
                             return;
                         }
                         inhibit->cookie = cookie.value();
                         if (inhibit->released)
                             giveBack(bus, *inhibit);
                     });
}

void LogindPowerAssertionProvider::releaseSession(SessionInhibits &held)
{
    for (const std::shared_ptr<SessionInhibit> &inhibit : held) {
        inhibit->released = true;
        // One still unanswered is given back when its answer arrives.
        if (inhibit->cookie)
            giveBack(m_sessionBus, *inhibit);
    }
    held.clear();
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
    inhibitScreenSaver(hold.session, reason);
    inhibitSession(hold.session, reason, sessionIdleFlags);
    if (!hold.display && hold.session.empty()) {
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
    releaseSession(hold.session);
}

} // namespace ferrick::platform
