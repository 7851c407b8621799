#pragma once

#include "Platform/PowerSupply.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <map>

namespace ferrick::platform {

/// The power daemon (org.freedesktop.UPower on the system bus): the manager's
/// OnBattery and LidIsPresent, and every device's properties, asked for once
/// without waiting and then kept from PropertiesChanged, DeviceAdded and
/// DeviceRemoved; state() never touches the bus. The battery is the first
/// power-supply battery in the daemon's order. Without the daemon the state
/// stays unknown. Main thread only.
class UPowerPowerSupply final : public QObject, public PowerSupply
{
    Q_OBJECT

public:
    explicit UPowerPowerSupply(QDBusConnection bus = QDBusConnection::systemBus(), QObject *parent = nullptr);
    ~UPowerPowerSupply() override;

    PowerSupplyState state() const override;

    static inline const QString service = QStringLiteral("org.freedesktop.UPower");
    static inline const QString path = QStringLiteral("/org/freedesktop/UPower");
    static inline const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");

private Q_SLOTS:
    void onPropertiesChanged(const QDBusMessage &message);
    void onDevicesChanged();

private:
    void readManager();
    void enumerate();
    void readDevice(const QString &devicePath);

    QDBusConnection m_bus;
    bool m_known = false;
    bool m_onBattery = false;
    bool m_lidIsPresent = false;
    QStringList m_order;
    std::map<QString, QVariantMap> m_devices;
    std::uint64_t m_enumeration = 0;
};

} // namespace ferrick::platform
