/*
 * Holds off system sleep or screen blanking by combining several inhibitors under one identifier.
 * create() sends the requests and stores a SleepHold or ScreenHold in m_held; the answers come
 * later through the event loop and either complete that entry or remove it through refuse().
 * Handlers for the login manager and for screen refusal look the entry up by identifier and check
 * m_alive before they touch the provider. Session cookies live in shared SessionInhibit records
 * instead, so a late cookie can be given back even when the entry or the provider is gone.
 */
#include "Platform/dbus/LogindPowerAssertionProvider.h"

#include "Platform/Logger.h"
#include "Platform/x11/X11ErrorTrap.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace ferrick::platform {

namespace {

const Logger &log()
{
    static const Logger logger(QStringLiteral("app.ferrick.awake"), QStringLiteral("awake.assertions"));
    return logger;
}

// For both session services the same text serves as bus name and as interface name.
const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString sessionManagerService = QStringLiteral("org.gnome.SessionManager");
const QString sessionManagerPath = QStringLiteral("/org/gnome/SessionManager");

/// Whether a failed answer only says the service does not run (it is not
/// started for us).
bool isAbsent(const QDBusError &error)
{
    return error.type() == QDBusError::ServiceUnknown
        || error.name() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
}

/// An answer to an inhibit call may take long; it is waited for off the
/// caller's path, and whatever arrives is kept or given back.
constexpr int sessionAnswerTimeoutMs = 10 * 60 * 1000;

/// Gives a session inhibitor's cookie back to the service that handed it out.
template<typename Inhibit>
void giveBack(QDBusConnection &bus, const Inhibit &inhibit)
{
    // Without a cookie there is nothing to give back: the service has refused, is absent or has
    // not answered yet.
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

// Session cookies are given back by hand because the session bus connection can outlive the
// provider. The login manager's descriptors close when m_held is destroyed. onRefused is not
// called here.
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
    // Any kind other than PreventIdleSystemSleep is handled as a screen assertion below.
    if (kind == AwakeAssertionKind::PreventIdleSystemSleep) {
        if (!m_systemBus.isConnected()) {
            log().error(QStringLiteral("no system bus: keeping awake is refused"));
            return std::nullopt;
        }
        const std::uint32_t id = ++m_nextId;
        SleepHold hold;
        // No Answered is passed: the session manager's answer does not decide whether the sleep
        // assertion stands, the login manager's does.
        inhibitSession(hold.session, reason, sessionSuspendFlags);
        m_held.emplace(id, std::move(hold));
        inhibitSleep(id, reason);
        return id;
    }
    // Identifiers start at 1. One is used up even when holdScreen() fails, since the answer
    // handlers need it before the hold exists.
    const std::uint32_t id = ++m_nextId;
    std::optional<ScreenHold> screen = holdScreen(id, reason);
    if (!screen)
        return std::nullopt;
    m_held.emplace(id, std::move(*screen));
    return id;
}

// An unknown identifier is ignored, so releasing an assertion that was already refused or released
// does nothing.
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

void LogindPowerAssertionProvider::inhibitSleep(std::uint32_t id, const QString &reason)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Ondrel") << reason << QStringLiteral("block");
    // The provider is not a QObject, so the watcher has no parent: it serves as its own context
    // and deletes itself once answered. The weak pointer to m_alive tells the handler whether
    // `this` may still be used.
    auto *watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call, m_timeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, alive = std::weak_ptr<int>(m_alive), id](QDBusPendingCallWatcher *answered) {
                         answered->deleteLater();
                         // Without the provider the descriptor goes with the
                         // answer, which closes it: nothing stays inhibited.
                         if (alive.lock())
                             sleepAnswered(id, *answered);
                     });
}

void LogindPowerAssertionProvider::sleepAnswered(std::uint32_t id, const QDBusPendingCall &answer)
{
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = answer;
    const auto found = m_held.find(id);
    // Released meanwhile: the descriptor closes with the answer.
    if (found == m_held.end())
        return;
    // An answer that carries no valid descriptor counts as a refusal too, because without one
    // nothing is inhibited. refuse() then also gives up the session manager's inhibitor taken
    // alongside.
    if (reply.isError() || !reply.value().isValid()) {
        log().error(QStringLiteral("the login manager refused to inhibit sleep: %1").arg(reply.error().message()));
        refuse(id);
        return;
    }
    // The stored copy shares the descriptor with the reply, so it stays open after the watcher is
    // deleted.
    if (auto *sleep = std::get_if<SleepHold>(&found->second))
        sleep->descriptor = reply.value();
}

void LogindPowerAssertionProvider::refuse(std::uint32_t id)
{
    const auto found = m_held.find(id);
    if (found == m_held.end())
        return;
    if (auto *screen = std::get_if<ScreenHold>(&found->second))
        releaseScreen(*screen);
    else if (auto *sleep = std::get_if<SleepHold>(&found->second))
        releaseSession(sleep->session);
    // Erased before the callback runs, so a release() of the same identifier from inside onRefused
    // finds nothing and releases nothing twice.
    m_held.erase(found);
    if (onRefused)
        onRefused(id);
}

void LogindPowerAssertionProvider::inhibitSession(SessionInhibits &into, const QString &reason, std::uint32_t flags,
                                                  Answered answered)
{
    QDBusMessage call = QDBusMessage::createMethodCall(sessionManagerService, sessionManagerPath, sessionManagerService,
                                                       QStringLiteral("Inhibit"));
    // QtDBus takes the argument's wire type from the C++ type: a plain 0 would be sent as a signed
    // integer and not match the method's signature.
    call << QStringLiteral("Ondrel") << uint(0) << reason << uint(flags);
    ask(into, call, QStringLiteral("Uninhibit"), std::move(answered));
}

void LogindPowerAssertionProvider::inhibitScreenSaver(SessionInhibits &into, const QString &reason,
                                                      Answered answered)
{
    QDBusMessage call = QDBusMessage::createMethodCall(screenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                       screenSaverService, QStringLiteral("Inhibit"));
    call << QStringLiteral("Ondrel") << reason;
    // The screen saver spells its method "UnInhibit", the session manager "Uninhibit"; D-Bus
    // method names are case-sensitive.
    ask(into, call, QStringLiteral("UnInhibit"), std::move(answered));
}

void LogindPowerAssertionProvider::ask(SessionInhibits &into, const QDBusMessage &call, const QString &uninhibit,
                                       Answered answered)
{
    // With no session bus the answer is given at once, inside this call, and no entry is added.
    if (!m_sessionBus.isConnected()) {
        if (answered)
            answered(false);
        return;
    }
    auto inhibit = std::make_shared<SessionInhibit>();
    inhibit->service = call.service();
    inhibit->path = call.path();
    inhibit->interface = call.interface();
    inhibit->uninhibit = uninhibit;
    // Added before the answer so that releaseSession() can mark a pending request as released.
    into.push_back(inhibit);
    // A session without the service does not get it started for us.
    QDBusMessage sent = call;
    sent.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(m_sessionBus.asyncCall(sent, sessionAnswerTimeoutMs));
    // The handler captures the shared record and its own copy of the connection, not `into` or the
    // provider: create() moves the hold into m_held after this call, and either may be gone when
    // the answer comes.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [inhibit, bus = m_sessionBus, answered = std::move(answered)](QDBusPendingCallWatcher *call) mutable {
                         call->deleteLater();
                         const QDBusPendingReply<uint> cookie = *call;
                         if (cookie.isError()) {
                             // The login manager's inhibitor or the X screen saver still holds.
                             if (!isAbsent(cookie.error()))
                                 log().error(QStringLiteral("%1 refused to inhibit: %2")
                                                 .arg(inhibit->service, cookie.error().message()));
                             if (answered)
                                 answered(false);
                             return;
                         }
                         // The cookie goes back once, whichever comes first. Answer, then release:
                         // releaseSession() finds the cookie and returns it. Release, then answer:
                         // `released` is already set and the cookie is returned here.
                         inhibit->cookie = cookie.value();
                         if (inhibit->released)
                             giveBack(bus, *inhibit);
                         if (answered)
                             answered(true);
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
    // Records still waiting for an answer stay alive through the pointer their handler holds.
    held.clear();
}

std::optional<LogindPowerAssertionProvider::ScreenHold> LogindPowerAssertionProvider::holdScreen(std::uint32_t id,
                                                                                                 const QString &reason)
{
    ScreenHold hold;
    // Each screen assertion opens its own X connection, because the suspension belongs to the
    // connection and ends with it; releasing one assertion leaves the others suspended.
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
        // Reached with no hold when the extension is missing or the suspend raised an X error; the
        // connection is then of no use.
        if (!hold.display)
            XCloseDisplay(display);
    }
    if (!m_sessionBus.isConnected() && !hold.display) {
        log().error(QStringLiteral("neither the X screen saver nor the session's screen saver could be held off"));
        return std::nullopt;
    }
    // Without the X screen saver the screen is held only once a session
    // service answers with a cookie; when none does, it is refused then.
    Answered answered;
    if (!hold.display) {
        struct Tally {
            int waiting = 2;
            bool held = false;
        };
        // Both services report here. Answers false, false bring waiting from 2 to 0 with nothing
        // held, so the assertion is refused. With true, false or false, true, `held` is set by the
        // second answer and the assertion stays.
        auto tally = std::make_shared<Tally>();
        answered = [this, alive = std::weak_ptr<int>(m_alive), id, tally](bool held) {
            tally->held = tally->held || held;
            if (--tally->waiting > 0 || tally->held || !alive.lock())
                return;
            log().error(QStringLiteral("neither the X screen saver nor the session's screen saver could be held off"));
            refuse(id);
        };
    }
    // When the X screen saver holds, `answered` is empty and the services' refusals have no effect
    // on the assertion.
    inhibitScreenSaver(hold.session, reason, answered);
    inhibitSession(hold.session, reason, sessionIdleFlags, answered);
    return hold;
}

void LogindPowerAssertionProvider::releaseScreen(ScreenHold &hold)
{
    // A null display means the X screen saver was not suspended for this hold, so just the session
    // inhibitors are released.
    if (hold.display) {
        XScreenSaverSuspend(hold.display, False);
        XCloseDisplay(hold.display);
        hold.display = nullptr;
    }
    releaseSession(hold.session);
}

} // namespace ferrick::platform
