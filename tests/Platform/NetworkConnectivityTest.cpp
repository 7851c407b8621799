/*
 * Checks how NetworkManager's State and Connectivity values become one reachability. The mapping
 * is tested first as a plain function over a table, then through a private bus where a fake daemon
 * answers the initial read and afterwards sends signals. The last test covers a bus without the
 * daemon and a connection that is not open, both of which must leave the result unknown.
 */
#include "Platform/dbus/NetworkManagerConnectivity.h"

#include "PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QDBusMessage>

using namespace ferrick::platform;
using ferrick::platform::dbustest::PrivateSessionBus;

namespace {

/// Stands in for NetworkManager on a private bus.
class FakeNetworkManager final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(uint Connectivity READ connectivity)

public:
    uint state() const { return m_state; }
    uint connectivity() const { return m_connectivity; }

    /// As NetworkManager announces a new overall state.
    void changeState(QDBusConnection bus, uint state)
    {
        // The field changes before the signal goes out, so a client that reads the property on
        // hearing it gets the same value.
        m_state = state;
        QDBusMessage signal = QDBusMessage::createSignal(NetworkManagerConnectivity::path,
                                                         NetworkManagerConnectivity::interface,
                                                         QStringLiteral("StateChanged"));
        signal << state;
        bus.send(signal);
    }
    /// As NetworkManager announces the connectivity check's result.
    void changeConnectivity(QDBusConnection bus, uint connectivity)
    {
        m_connectivity = connectivity;
        QDBusMessage signal = QDBusMessage::createSignal(NetworkManagerConnectivity::path,
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // PropertiesChanged carries the interface name, the changed values and the invalidated
        // names, in that order; the last list is empty here. fromValue keeps the number a uint
        // inside the variant.
        signal << NetworkManagerConnectivity::interface
               << QVariantMap{{QStringLiteral("Connectivity"), QVariant::fromValue(connectivity)}} << QStringList();
        bus.send(signal);
    }

    uint m_state = 20; // disconnected
    uint m_connectivity = 1; // none
};

TEST(NetworkManagerConnectivity, StateAndConnectivityTellWhetherTheNetworkIsThere)
{
    struct Row {
        // An empty optional stands for a value that could not be had.
        std::optional<uint> state;
        std::optional<uint> connectivity;
        NetworkReachability expected;
    };
    // A missing or zero state is Unknown even with connectivity 4, and state 40 is Offline despite
    // it. Connectivity then matters at state 70: 1 means Offline, while 2 and 4 mean Online. State
    // 50 without a connectivity value still counts as Online.
    const std::vector<Row> rows{
        {std::nullopt, 4, NetworkReachability::Unknown}, {0, 4, NetworkReachability::Unknown},
        {10, std::nullopt, NetworkReachability::Offline}, {40, 4, NetworkReachability::Offline},
        {70, 1, NetworkReachability::Offline}, {50, std::nullopt, NetworkReachability::Online},
        {70, 4, NetworkReachability::Online}, {70, 2, NetworkReachability::Online}};
    for (const Row &row : rows)
        EXPECT_EQ(NetworkManagerConnectivity::fromNetworkManager(row.state, row.connectivity), row.expected)
            << row.state.value_or(999) << "/" << row.connectivity.value_or(999);
}

TEST(NetworkManagerConnectivity, ReadsTheStateOnceThenFollowsItsSignals)
{
    auto bus = std::make_unique<PrivateSessionBus>();
    ONDREL_REQUIRE_PRIVATE_BUS(bus);
    QDBusConnection daemon = bus->connect();
    FakeNetworkManager manager;
    ASSERT_TRUE(daemon.registerObject(NetworkManagerConnectivity::path, &manager, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(daemon.registerService(NetworkManagerConnectivity::service));

    NetworkManagerConnectivity network(bus->connect());
    int changes = 0;
    const auto subscription = network.changed.connect([&] { ++changes; });
    // The daemon's reply has not been processed yet, so this must be checked before the first
    // wait.
    EXPECT_EQ(network.reachability(), NetworkReachability::Unknown) << "nothing is known before the answer";
    ASSERT_TRUE(dbustest::waitUntil([&] { return network.reachability() == NetworkReachability::Offline; }));

    manager.changeState(daemon, 70);
    // Both signals are needed: after the first the pair is 70/1, which still maps to Offline, and
    // 70/4 then gives Online.
    manager.changeConnectivity(daemon, 4);
    ASSERT_TRUE(dbustest::waitUntil([&] { return network.reachability() == NetworkReachability::Online; }));
    // Connectivity stays at 4 here, so the state alone has to bring the result back to Offline.
    manager.changeState(daemon, 20);
    ASSERT_TRUE(dbustest::waitUntil([&] { return network.reachability() == NetworkReachability::Offline; }));
    // Unknown to Offline, Offline to Online, Online to Offline. The step to 70/1 leaves the result
    // as it was and must not be announced.
    EXPECT_EQ(changes, 3);
}

TEST(NetworkManagerConnectivity, WithoutNetworkManagerNothingIsKnown)
{
    auto bus = std::make_unique<PrivateSessionBus>();
    ONDREL_REQUIRE_PRIVATE_BUS(bus);
    NetworkManagerConnectivity network(bus->connect());
    QDBusConnection probe = bus->connect();
    ASSERT_TRUE(dbustest::flush(probe));
    EXPECT_EQ(network.reachability(), NetworkReachability::Unknown);
    // Looking up a connection name that was never opened gives an unconnected QDBusConnection;
    // construction must cope with it.
    EXPECT_EQ(NetworkManagerConnectivity(QDBusConnection(QStringLiteral("not connected"))).reachability(),
              NetworkReachability::Unknown);
}

} // namespace

#include "NetworkConnectivityTest.moc"
