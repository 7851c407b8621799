#include "Platform/dbus/PowerProfilesPowerSaverMode.h"

#include "PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QDBusMessage>

using namespace ferrick::platform;
using ferrick::platform::dbustest::PrivateSessionBus;

namespace {

/// Stands in for power-profiles-daemon on a private bus.
class FakePowerProfiles final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ activeProfile)

public:
    QString activeProfile() const { return m_profile; }

    void change(QDBusConnection bus, const QString &profile)
    {
        m_profile = profile;
        QDBusMessage signal = QDBusMessage::createSignal(PowerProfilesPowerSaverMode::path,
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << PowerProfilesPowerSaverMode::interface << QVariantMap{{QStringLiteral("ActiveProfile"), profile}}
               << QStringList();
        bus.send(signal);
    }

    QString m_profile = QStringLiteral("power-saver");
};

TEST(PowerProfilesPowerSaverMode, ReadsTheProfileOnceThenFollowsItsChanges)
{
    auto bus = std::make_unique<PrivateSessionBus>();
    ONDREL_REQUIRE_PRIVATE_BUS(bus);
    QDBusConnection daemon = bus->connect();
    FakePowerProfiles profiles;
    ASSERT_TRUE(daemon.registerObject(PowerProfilesPowerSaverMode::path, &profiles, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(daemon.registerService(PowerProfilesPowerSaverMode::service));

    PowerProfilesPowerSaverMode mode(bus->connect());
    EXPECT_FALSE(mode.isActive()) << "nothing is known before the answer";
    ASSERT_TRUE(dbustest::waitUntil([&] { return mode.isActive(); }));

    profiles.change(daemon, QStringLiteral("balanced"));
    ASSERT_TRUE(dbustest::waitUntil([&] { return !mode.isActive(); }));
    profiles.change(daemon, QStringLiteral("power-saver"));
    ASSERT_TRUE(dbustest::waitUntil([&] { return mode.isActive(); }));
}

TEST(PowerProfilesPowerSaverMode, WithoutTheDaemonItStaysOff)
{
    auto bus = std::make_unique<PrivateSessionBus>();
    ONDREL_REQUIRE_PRIVATE_BUS(bus);
    PowerProfilesPowerSaverMode mode(bus->connect());
    QDBusConnection probe = bus->connect();
    ASSERT_TRUE(dbustest::flush(probe));
    EXPECT_FALSE(mode.isActive());
    EXPECT_FALSE(PowerProfilesPowerSaverMode(QDBusConnection(QStringLiteral("not connected"))).isActive());
}

} // namespace

#include "PowerSaverModeTest.moc"
