/*
 * Runs the power saver mode against a fake profile daemon on a private D-Bus bus. The fake exports
 * its two strings as properties and announces changes by signal, so the tests cover both the first
 * read and the later updates. Fake and client use separate connections to the same bus. Replies
 * and signals arrive while waitUntil runs the event loop, which is why expectations about changed
 * state go through it.
 */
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
    Q_PROPERTY(QString PerformanceDegraded READ performanceDegraded)

public:
    QString activeProfile() const { return m_profile; }
    QString performanceDegraded() const { return m_degraded; }

    // Stores the new value before announcing it, so a client that reads the property in answer to
    // the signal gets the same value.
    void change(QDBusConnection bus, const QString &profile)
    {
        m_profile = profile;
        announce(bus, QStringLiteral("ActiveProfile"), profile);
    }

    void degrade(QDBusConnection bus, const QString &reasons)
    {
        m_degraded = reasons;
        announce(bus, QStringLiteral("PerformanceDegraded"), reasons);
    }

    // The defaults are the "on" state of both flags, so a test sees the first read succeed without
    // any signal being sent.
    QString m_profile = QStringLiteral("power-saver");
    QString m_degraded = QStringLiteral("high-operating-temperature");

private:
    // Qt exports the properties but does not send PropertiesChanged by itself, so the signal is
    // built by hand. Its body is the interface name, a map of changed names to values, and the
    // list of names invalidated without a value, which stays empty here.
    static void announce(QDBusConnection bus, const QString &property, const QString &value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(PowerProfilesPowerSaverMode::path,
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << PowerProfilesPowerSaverMode::interface << QVariantMap{{property, value}} << QStringList();
        bus.send(signal);
    }
};

TEST(PowerProfilesPowerSaverMode, ReadsTheProfileOnceThenFollowsItsChanges)
{
    // Declared first and so destroyed last, after the mode and the fake that use its connections.
    auto bus = std::make_unique<PrivateSessionBus>();
    // The macro skips or fails by returning, so it has to stand in the test body itself, ahead of
    // the first connection.
    ONDREL_REQUIRE_PRIVATE_BUS(bus);
    QDBusConnection daemon = bus->connect();
    FakePowerProfiles profiles;
    // The object is registered before the service name, so whoever finds the name on the bus can
    // already read the properties.
    ASSERT_TRUE(daemon.registerObject(PowerProfilesPowerSaverMode::path, &profiles, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(daemon.registerService(PowerProfilesPowerSaverMode::service));

    PowerProfilesPowerSaverMode mode(bus->connect());
    EXPECT_FALSE(mode.isActive()) << "nothing is known before the answer";
    // The fake lives on this thread, so this event loop both serves the property read and delivers
    // its answer.
    ASSERT_TRUE(dbustest::waitUntil([&] { return mode.isActive(); }));

    profiles.change(daemon, QStringLiteral("balanced"));
    ASSERT_TRUE(dbustest::waitUntil([&] { return !mode.isActive(); }));
    profiles.change(daemon, QStringLiteral("power-saver"));
    ASSERT_TRUE(dbustest::waitUntil([&] { return mode.isActive(); }));
}

TEST(PowerProfilesPowerSaverMode, FollowsPerformanceHeldBackForTemperature)
{
    auto bus = std::make_unique<PrivateSessionBus>();
    ONDREL_REQUIRE_PRIVATE_BUS(bus);
    QDBusConnection daemon = bus->connect();
    FakePowerProfiles profiles;
    // With the profile at balanced and the default heat reason kept, the two flags must differ,
    // which shows that neither is derived from the other.
    profiles.m_profile = QStringLiteral("balanced");
    ASSERT_TRUE(daemon.registerObject(PowerProfilesPowerSaverMode::path, &profiles, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(daemon.registerService(PowerProfilesPowerSaverMode::service));

    PowerProfilesPowerSaverMode mode(bus->connect());
    ASSERT_TRUE(dbustest::waitUntil([&] { return mode.isThermallyLimited(); }));
    EXPECT_FALSE(mode.isActive()) << "heat is not the power-saving profile";

    profiles.degrade(daemon, QStringLiteral("lap-detected"));
    ASSERT_TRUE(dbustest::waitUntil([&] { return !mode.isThermallyLimited(); }));
    // Heat is found as one entry of a comma-separated list, not just as the whole string.
    profiles.degrade(daemon, QStringLiteral("lap-detected,high-operating-temperature"));
    ASSERT_TRUE(dbustest::waitUntil([&] { return mode.isThermallyLimited(); }));
    profiles.degrade(daemon, QString());
    ASSERT_TRUE(dbustest::waitUntil([&] { return !mode.isThermallyLimited(); }));
}

TEST(PowerProfilesPowerSaverMode, TemperatureReasons)
{
    // The rows cover a space after the comma and a list made of empty entries, which names no
    // reason.
    const std::pair<const char *, bool> rows[] = {
        {"", false},
        {"lap-detected", false},
        {"high-operating-temperature", true},
        {"lap-detected, high-operating-temperature", true},
        {",,", false},
    };
    for (const auto &[reasons, hot] : rows)
        EXPECT_EQ(PowerProfilesPowerSaverMode::namesTemperature(QString::fromLatin1(reasons)), hot) << reasons;
}

TEST(PowerProfilesPowerSaverMode, WithoutTheDaemonItStaysOff)
{
    auto bus = std::make_unique<PrivateSessionBus>();
    ONDREL_REQUIRE_PRIVATE_BUS(bus);
    PowerProfilesPowerSaverMode mode(bus->connect());
    QDBusConnection probe = bus->connect();
    ASSERT_TRUE(dbustest::flush(probe));
    EXPECT_FALSE(mode.isActive());
    EXPECT_FALSE(mode.isThermallyLimited());
    // No connection was registered under this name, so the object is disconnected; construction
    // must cope with that and report inactive.
    EXPECT_FALSE(PowerProfilesPowerSaverMode(QDBusConnection(QStringLiteral("not connected"))).isActive());
}

} // namespace

#include "PowerSaverModeTest.moc"
