#pragma once

#include "Platform/NetworkConnectivity.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <atomic>
#include <optional>

namespace ferrick::platform {

/// NetworkManager's view of the network (org.freedesktop.NetworkManager on the
/// system bus): its State and Connectivity, asked for once without waiting and
/// then followed through StateChanged and PropertiesChanged, so reachability()
/// never touches the bus. Without NetworkManager or a bus it stays Unknown.
/// Created and destroyed on the main thread; reachability() from any thread.
class NetworkManagerConnectivity final : public QObject, public NetworkConnectivity
{
    Q_OBJECT

public:
    explicit NetworkManagerConnectivity(QDBusConnection bus = QDBusConnection::systemBus(), QObject *parent = nullptr);
    ~NetworkManagerConnectivity() override;

    NetworkReachability reachability() const override { return m_reachability.load(); }

    /// Offline for a State below CONNECTED_LOCAL (asleep, disconnected,
    /// disconnecting, connecting) or a Connectivity of NONE; Online for a
    /// connected State otherwise (a portal or limited connectivity may still
    /// reach the server); Unknown when State is absent or UNKNOWN (0).
    static NetworkReachability fromNetworkManager(std::optional<uint> state, std::optional<uint> connectivity);

    static inline const QString service = QStringLiteral("org.freedesktop.NetworkManager");
    static inline const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
    static inline const QString interface = QStringLiteral("org.freedesktop.NetworkManager");

private Q_SLOTS:
    void onStateChanged(uint state);
    void onPropertiesChanged(const QString &interfaceName, const QVariantMap &changed, const QStringList &invalidated);
    void onLegacyPropertiesChanged(const QVariantMap &changed);

private:
    void apply(const QVariantMap &properties);
    void update();

    QDBusConnection m_bus;
    bool m_listening = false;
    std::optional<uint> m_state;
    std::optional<uint> m_connectivity;
    std::atomic<NetworkReachability> m_reachability{NetworkReachability::Unknown};
};

} // namespace ferrick::platform
