/*
 * Caches the lid actions read from the login manager's properties and refreshes them through an
 * asynchronous GetAll. The constructor sends the first request; each actions() call returns the
 * cached values and asks again, so a changed setting shows up in a later call. A failed answer
 * leaves the cache as it was.
 */
#include "Platform/dbus/LogindLidSwitchSettings.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace ferrick::platform {

LogindLidSwitchSettings::LogindLidSwitchSettings(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    ask();
}

LidSwitchActions LogindLidSwitchSettings::actions()
{
    const LidSwitchActions last = m_actions;
    ask();
    return last;
}

void LogindLidSwitchSettings::ask()
{
    // One request is in flight at a time. The handler clears m_asking before it looks at the
    // error, so a failed answer does not block the next request.
    if (m_asking || !m_bus.isConnected())
        return;
    m_asking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << QStringLiteral("org.freedesktop.login1.Manager");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QVariantMap> reply = *w;
        w->deleteLater();
        m_asking = false;
        if (reply.isError())
            return;
        const QVariantMap values = reply.value();
        // A setting left unset in the configuration comes as an empty text.
        const auto action = [&values](const char *key, LidSwitchAction fallback) {
            const QString value = values.value(QLatin1String(key)).toString();
            return value.isEmpty() ? fallback : lidSwitchActionFromText(value);
        };
        LidSwitchActions actions;
        // Read first because it is the fallback for external power: with all three keys empty or
        // absent the result is Sleep, Sleep, Ignore.
        actions.onBattery = action("HandleLidSwitch", LidSwitchAction::Sleep);
        // Unset in the configuration, the external-power action is the plain one.
        actions.onExternalPower = action("HandleLidSwitchExternalPower", actions.onBattery);
        actions.docked = action("HandleLidSwitchDocked", LidSwitchAction::Ignore);
        m_actions = actions;
    });
}

} // namespace ferrick::platform
