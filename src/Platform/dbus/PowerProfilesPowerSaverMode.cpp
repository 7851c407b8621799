#include "Platform/dbus/PowerProfilesPowerSaverMode.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace ferrick::platform {

namespace {
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProfile = QStringLiteral("ActiveProfile");
} // namespace

PowerProfilesPowerSaverMode::PowerProfilesPowerSaverMode(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_listening = m_bus.connect(service, path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                                SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    get << interface << activeProfile;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError())
            apply(reply.value().variant());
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
    if (interfaceName == interface && changed.contains(activeProfile))
        apply(changed.value(activeProfile));
}

void PowerProfilesPowerSaverMode::apply(const QVariant &profile)
{
    m_active.store(profile.toString() == QLatin1String("power-saver"));
}

} // namespace ferrick::platform
