/*
 * Mirrors two power-profiles-daemon properties into atomic flags. The constructor subscribes to
 * PropertiesChanged and then requests each property with ask(); replies and later signals both end
 * in apply(), the one place that writes the flags, while readers on other threads just load them.
 */
#include "Platform/dbus/PowerProfilesPowerSaverMode.h"

#include <algorithm>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace ferrick::platform {

namespace {
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProfile = QStringLiteral("ActiveProfile");
const QString performanceDegraded = QStringLiteral("PerformanceDegraded");
} // namespace

PowerProfilesPowerSaverMode::PowerProfilesPowerSaverMode(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // Subscribing comes before asking, so a change between the two is not lost. The result is kept
    // so that the destructor disconnects only what was connected.
    m_listening = m_bus.connect(service, path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                                SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    ask(activeProfile);
    ask(performanceDegraded);
}

void PowerProfilesPowerSaverMode::ask(const QString &property)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    get << interface << property;
    // The watcher is a child of this object, so destroying the object also drops the pending call
    // and its callback.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, property](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error, such as a missing daemon, leaves the flag at its current value, which is false
        // at the start.
        if (!reply.isError())
            apply(property, reply.value().variant());
        call->deleteLater();
    });
}

PowerProfilesPowerSaverMode::~PowerProfilesPowerSaverMode()
{
    if (m_listening)
        m_bus.disconnect(service, path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                         SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
}

void PowerProfilesPowerSaverMode::onPropertiesChanged(const QString &interfaceName, const QVariantMap &changed,
                                                      const QStringList &)
{
    if (interfaceName != interface)
        return;
    for (const QString &property : {activeProfile, performanceDegraded}) {
        // The signal carries just the properties that changed; one that is absent keeps its flag.
        if (changed.contains(property))
            apply(property, changed.value(property));
    }
}

void PowerProfilesPowerSaverMode::apply(const QString &property, const QVariant &value)
{
    // Every name other than ActiveProfile is taken as PerformanceDegraded, so callers must pass
    // one of these two.
    if (property == activeProfile)
        m_active.store(value.toString() == QLatin1String("power-saver"));
    else
        m_hot.store(namesTemperature(value.toString()));
}

bool PowerProfilesPowerSaverMode::namesTemperature(const QString &degradedReasons)
{
    // "lap-detected,high-operating-temperature" splits into two reasons and the second matches,
    // giving true. An empty string splits into none, and any_of over nothing is false.
    const QStringList reasons = degradedReasons.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return std::any_of(reasons.begin(), reasons.end(), [](const QString &reason) {
        return reason.trimmed().contains(QLatin1String("temperature"), Qt::CaseInsensitive);
    });
}

} // namespace ferrick::platform
