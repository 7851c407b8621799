// The power daemon's client against a daemon of our own on a private bus.
#include "Platform/dbus/UPowerPowerSupply.h"

#include "PrivateSessionBus.h"

#include <QDBusMessage>
#include <QDBusObjectPath>

#include <gtest/gtest.h>

#include <map>

using namespace ferrick::platform;
using ferrick::platform::dbustest::PrivateSessionBus;

namespace {

/// The daemon's manager object: OnBattery, LidIsPresent and the device list.
class FakeUPowerManager final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
    Q_PROPERTY(bool OnBattery MEMBER onBattery)
    Q_PROPERTY(bool LidIsPresent MEMBER lidIsPresent)

public:
    bool onBattery = false;
    bool lidIsPresent = true;
    // The order in this list is the order the client is told of the devices, so the order of the
    // add() calls decides which battery counts as the first.
    QList<QDBusObjectPath> devices;

public Q_SLOTS:
    QList<QDBusObjectPath> EnumerateDevices() { return devices; }
};

/// One device: its type (1 line power, 2 battery), whether it powers the computer, its charge and whether it is online.
class FakeUPowerDevice final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower.Device")
    Q_PROPERTY(uint Type MEMBER type)
    Q_PROPERTY(bool PowerSupply MEMBER powerSupply)
    Q_PROPERTY(double Percentage MEMBER percentage)
    Q_PROPERTY(bool Online MEMBER online)

public:
    FakeUPowerDevice(uint type, bool powerSupply, double percentage, bool online)
        : type(type)
        , powerSupply(powerSupply)
        , percentage(percentage)
        , online(online)
    {
    }
    // These fields are plain members without a change signal. Writing one tells the bus nothing; a
    // client learns of new values from changed().
    uint type;
    bool powerSupply;
    double percentage;
    bool online;
};

class UPowerPowerSupplyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ONDREL_REQUIRE_PRIVATE_BUS(bus);
        daemon = bus->connect();
    }
    // Only the properties are exported, as a device here has no methods to call. A failed ASSERT
    // leaves just this helper, not the test that called it.
    void add(const QString &path, FakeUPowerDevice &device)
    {
        ASSERT_TRUE(daemon.registerObject(path, &device, QDBusConnection::ExportAllProperties));
        manager.devices.append(QDBusObjectPath(path));
    }
    void serve()
    {
        // The manager object is registered before the service name is claimed, so a client that
        // sees the name finds the object already in place.
        ASSERT_TRUE(daemon.registerObject(UPowerPowerSupply::path, &manager,
                                          QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(daemon.registerService(UPowerPowerSupply::service));
    }
    // Sends the signal alone and leaves the fake objects as they are: after OnBattery is announced
    // as true, manager.onBattery is still false.
    void changed(const QString &path, const QString &interface, const QVariantMap &values)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The standard signal carries three arguments: the interface, the changed values and the
        // names of invalidated properties, here none.
        signal << interface << values << QStringList();
        daemon.send(signal);
    }

    std::unique_ptr<PrivateSessionBus> bus = std::make_unique<PrivateSessionBus>();
    // A connection under a name that was never opened is merely a placeholder, which SetUp
    // replaces with one to the private bus.
    QDBusConnection daemon{QString()};
    FakeUPowerManager manager;
};

TEST_F(UPowerPowerSupplyTest, ReadsTheFirstPowerSupplyBatteryAndFollowsChanges)
{
    // A wireless mouse's battery (no power supply) comes first and is not the computer's.
    FakeUPowerDevice mouse(2, false, 12, false);
    FakeUPowerDevice ac(1, true, 0, true);
    FakeUPowerDevice battery(2, true, 81.5, false);
    // A second battery with a charge of its own, 40, shows which one the client picked: 81.5 now,
    // 40 once the first is gone.
    FakeUPowerDevice second(2, true, 40, false);
    const QString batteryPath = QStringLiteral("/org/freedesktop/UPower/devices/battery_BAT0");
    add(QStringLiteral("/org/freedesktop/UPower/devices/mouse_0"), mouse);
    add(QStringLiteral("/org/freedesktop/UPower/devices/line_power_AC"), ac);
    add(batteryPath, battery);
    add(QStringLiteral("/org/freedesktop/UPower/devices/battery_BAT1"), second);
    serve();

    UPowerPowerSupply supply(bus->connect());
    EXPECT_FALSE(supply.state().known) << "nothing is known before the daemon answers";
    // The wait covers each part that is dereferenced below, not just `known`.
    ASSERT_TRUE(dbustest::waitUntil([&] {
        const PowerSupplyState state = supply.state();
        return state.known && state.battery && state.linePowerOnline;
    }));
    PowerSupplyState state = supply.state();
    EXPECT_FALSE(state.onBattery);
    EXPECT_TRUE(state.lidIsPresent);
    EXPECT_EQ(state.battery->value(QStringLiteral("Percentage")).toDouble(), 81.5);
    EXPECT_EQ(state.battery->value(QStringLiteral("ObjectPath")).toString(), batteryPath);
    EXPECT_EQ(state.linePowerOnline, true);

    // Unplugged: the manager and the line power tell, the battery drains.
    int changes = 0;
    // The returned connection is kept in a variable so that the counter stays attached for the
    // rest of the test.
    auto counting = supply.changed.connect([&] { ++changes; });
    changed(UPowerPowerSupply::path, UPowerPowerSupply::service, {{QStringLiteral("OnBattery"), true}});
    changed(QStringLiteral("/org/freedesktop/UPower/devices/line_power_AC"), UPowerPowerSupply::deviceInterface,
            {{QStringLiteral("Online"), false}});
    changed(batteryPath, UPowerPowerSupply::deviceInterface, {{QStringLiteral("Percentage"), 80.0}});
    // D-Bus keeps the order of messages from one sender. The battery's signal was sent last, so
    // once 80.0 shows, the two before it have arrived as well.
    ASSERT_TRUE(dbustest::waitUntil([&] {
        return supply.state().battery->value(QStringLiteral("Percentage")).toDouble() == 80.0;
    }));
    state = supply.state();
    EXPECT_TRUE(state.onBattery);
    EXPECT_EQ(state.linePowerOnline, false);
    // Three signals must give at least three notices; the test leaves room for more.
    EXPECT_GE(changes, 3);

    // A device removed is dropped at the listing that follows.
    manager.devices.removeAt(2);
    // Index 2 is battery_BAT0, after the mouse at 0 and the line power at 1. Its object stays
    // registered, so only the shortened list says that it is gone.
    QDBusMessage removed = QDBusMessage::createSignal(UPowerPowerSupply::path, UPowerPowerSupply::service,
                                                      QStringLiteral("DeviceRemoved"));
    removed << QVariant::fromValue(QDBusObjectPath(batteryPath));
    daemon.send(removed);
    ASSERT_TRUE(dbustest::waitUntil([&] {
        // One copy of the state is taken, and its battery is checked before use, because there may
        // be none while the devices are listed anew.
        const auto battery = supply.state().battery;
        return battery && battery->value(QStringLiteral("Percentage")).toDouble() == 40.0;
    }));
}

TEST_F(UPowerPowerSupplyTest, WithoutTheDaemonTheStateStaysUnknown)
{
    // serve() is not called, so nobody owns the service name on this bus.
    UPowerPowerSupply supply(bus->connect());
    QDBusConnection probe = bus->connect();
    ASSERT_TRUE(dbustest::flush(probe));
    EXPECT_FALSE(supply.state().known);
    EXPECT_FALSE(supply.state().battery);
    // The same must hold for a connection that was never opened: the client can still be built on
    // it and reports nothing as known.
    EXPECT_FALSE(UPowerPowerSupply(QDBusConnection(QStringLiteral("not connected"))).state().known);
}

} // namespace

#include "UPowerPowerSupplyTest.moc"
