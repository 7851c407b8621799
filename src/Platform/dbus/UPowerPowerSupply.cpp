/*
 * Caches the power daemon's manager and device properties so that state() can be built from
 * memory. readManager() fills the manager's flags, while enumerate() fetches the device list into
 * m_order and has readDevice() load each device into m_devices. PropertiesChanged then updates
 * those caches, and a device being added or removed starts a new enumeration. Each accepted update
 * emits changed.
 */
#include "Platform/dbus/UPowerPowerSupply.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace ferrick::platform {

namespace {
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString managerInterface = UPowerPowerSupply::service;

/// Property maps arrive with nested variants as D-Bus arguments; plain values.
QVariantMap plain(const QVariantMap &map)
{
    // Peels one variant layer and turns object paths into strings, so that later code can use
    // toUInt(), toBool() and toString() on the values directly.
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        QVariant value = it.value();
        if (value.canConvert<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        if (value.userType() == qMetaTypeId<QDBusObjectPath>())
            value = value.value<QDBusObjectPath>().path();
        out.insert(it.key(), value);
    }
    return out;
}

bool isBattery(const QVariantMap &device)
{
    // The PowerSupply test leaves out batteries that do not power the machine, such as one in a
    // wireless mouse.
    return device.value(QStringLiteral("Type")).toUInt() == 2 && device.value(QStringLiteral("PowerSupply")).toBool();
}
} // namespace

UPowerPowerSupply::UPowerPowerSupply(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // Any path of the daemon: the manager and every device.
    m_bus.connect(service, QString(), propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QDBusMessage)));
    m_bus.connect(service, path, managerInterface, QStringLiteral("DeviceAdded"), this, SLOT(onDevicesChanged()));
    m_bus.connect(service, path, managerInterface, QStringLiteral("DeviceRemoved"), this, SLOT(onDevicesChanged()));
    // Both reads start after the subscriptions, so a change that happens while they are pending
    // still reaches the slots.
    readManager();
    enumerate();
}

UPowerPowerSupply::~UPowerPowerSupply() = default;

PowerSupplyState UPowerPowerSupply::state() const
{
    PowerSupplyState state;
    state.known = m_known;
    state.onBattery = m_onBattery;
    state.lidIsPresent = m_lidIsPresent;
    // Walks m_order rather than m_devices, because the map sorts by path and would lose the
    // daemon's order, which decides which battery is first.
    for (const QString &device : m_order) {
        const auto found = m_devices.find(device);
        // A listed device has no entry until its first readDevice() reply arrives, so it is
        // skipped.
        if (found == m_devices.end())
            continue;
        if (!state.battery && isBattery(found->second)) {
            QVariantMap battery = found->second;
            // The path is added to a copy; the cached properties stay as the daemon sent them.
            battery.insert(QStringLiteral("ObjectPath"), device);
            state.battery = battery;
        }
        if (found->second.value(QStringLiteral("Type")).toUInt() == 1) {
            const bool online = found->second.value(QStringLiteral("Online")).toBool();
            // One online adapter is enough: values false then true give true, and true then false
            // stay true. With no line power device read, the field keeps its default.
            state.linePowerOnline = state.linePowerOnline.value_or(false) || online;
        }
    }
    return state;
}

void UPowerPowerSupply::readManager()
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("GetAll"));
    call << managerInterface;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QVariantMap> reply = *w;
        w->deleteLater();
        // After an error m_known is left alone, so a daemon that has not answered still reads as
        // unknown.
        if (reply.isError())
            return;
        const QVariantMap values = plain(reply.value());
        m_known = true;
        m_onBattery = values.value(QStringLiteral("OnBattery")).toBool();
        m_lidIsPresent = values.value(QStringLiteral("LidIsPresent")).toBool();
        changed.emit();
    });
}

void UPowerPowerSupply::enumerate()
{
    // Numbers each request so that only the latest reply counts. If a device is added while
    // request 1 is pending, m_enumeration becomes 2 and reply 1 is ignored, so an outdated list
    // cannot overwrite a newer one.
    const std::uint64_t enumeration = ++m_enumeration;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, managerInterface, QStringLiteral("EnumerateDevices"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, enumeration](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QList<QDBusObjectPath>> reply = *w;
        w->deleteLater();
        if (reply.isError() || enumeration != m_enumeration)
            return;
        m_order.clear();
        for (const QDBusObjectPath &device : reply.value())
            m_order << device.path();
        // Forgets devices that left the list. erase() returns the next valid iterator, so the loop
        // must not advance again after it.
        for (auto it = m_devices.begin(); it != m_devices.end();)
            it = m_order.contains(it->first) ? std::next(it) : m_devices.erase(it);
        // Devices already known are read again too; their old properties stay in use until the new
        // reply replaces them.
        for (const QString &device : std::as_const(m_order))
            readDevice(device);
        changed.emit();
    });
}

void UPowerPowerSupply::readDevice(const QString &devicePath)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, devicePath, propertiesInterface, QStringLiteral("GetAll"));
    call << deviceInterface;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, devicePath](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QVariantMap> reply = *w;
        w->deleteLater();
        // The device may have been dropped by a newer enumeration while this call was pending;
        // storing the reply would put it back into m_devices.
        if (reply.isError() || !m_order.contains(devicePath))
            return;
        m_devices[devicePath] = plain(reply.value());
        changed.emit();
    });
}

void UPowerPowerSupply::onPropertiesChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // The interface name and the changed map are both needed below, and at(1) requires two
    // arguments.
    if (arguments.size() < 2)
        return;
    const QString interfaceName = arguments.at(0).toString();
    const QVariantMap values = plain(qdbus_cast<QVariantMap>(arguments.at(1)));
    if (interfaceName == managerInterface && message.path() == path) {
        // The signal lists only what changed, so an absent key must not be read as false.
        if (values.contains(QStringLiteral("OnBattery")))
            m_onBattery = values.value(QStringLiteral("OnBattery")).toBool();
        if (values.contains(QStringLiteral("LidIsPresent")))
            m_lidIsPresent = values.value(QStringLiteral("LidIsPresent")).toBool();
        m_known = true;
        changed.emit();
    } else if (interfaceName == deviceInterface) {
        const auto found = m_devices.find(message.path());
        // A device not read yet has nothing to merge into; readDevice() brings its whole property
        // map.
        if (found == m_devices.end())
            return;
        // Merges key by key, since replacing the map would lose the properties this signal does
        // not mention, such as Type.
        for (auto it = values.begin(); it != values.end(); ++it)
            found->second.insert(it.key(), it.value());
        changed.emit();
    }
}

void UPowerPowerSupply::onDevicesChanged()
{
    // Asks for the full list again instead of editing m_order, which keeps the daemon's order.
    enumerate();
}

} // namespace ferrick::platform
