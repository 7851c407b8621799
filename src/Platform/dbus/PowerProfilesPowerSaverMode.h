#pragma once

#include "Platform/PowerSaverMode.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <atomic>

namespace ferrick::platform {

/// The "power-saver" profile of power-profiles-daemon (ActiveProfile of
/// net.hadess.PowerProfiles on the system bus), and its PerformanceDegraded
/// reason naming a temperature (the machine is hot). Both are asked for once,
/// without waiting, and then followed through PropertiesChanged, so neither
/// answer touches the bus. Without the daemon or a bus it stays false. Created
/// and destroyed on the main thread; isActive() from any thread.
class PowerProfilesPowerSaverMode final : public QObject, public PowerSaverMode
{
    Q_OBJECT

public:
    explicit PowerProfilesPowerSaverMode(QDBusConnection bus = QDBusConnection::systemBus(),
                                         QObject *parent = nullptr);
    ~PowerProfilesPowerSaverMode() override;

    bool isActive() const override { return m_active.load(); }
    bool isThermallyLimited() const override { return m_hot.load(); }

    /// Whether a PerformanceDegraded value (comma-separated reasons, empty
    /// when performance is not held back) names a temperature reason, such as
    /// "high-operating-temperature".
    static bool namesTemperature(const QString &degradedReasons);

    static inline const QString service = QStringLiteral("net.hadess.PowerProfiles");
    static inline const QString path = QStringLiteral("/net/hadess/PowerProfiles");
    static inline const QString interface = QStringLiteral("net.hadess.PowerProfiles");

private Q_SLOTS:
    void onPropertiesChanged(const QString &interfaceName, const QVariantMap &changed, const QStringList &invalidated);

private:
    void ask(const QString &property);
    void apply(const QString &property, const QVariant &value);

    QDBusConnection m_bus;
    bool m_listening = false;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_hot{false};
};

} // namespace ferrick::platform
