/*
 * Derives one reachability value from NetworkManager's State and Connectivity properties and
 * signals when it changes. The constructor subscribes to three signals and then asks for all
 * properties once. Every answer and signal updates m_state or m_connectivity and ends in update(),
 * which recomputes the value from both. Until a usable state has arrived the result is Unknown.
 */
#include "Platform/dbus/NetworkManagerConnectivity.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace ferrick::platform {

namespace {
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString stateName = QStringLiteral("State");
const QString connectivityName = QStringLiteral("Connectivity");
constexpr uint stateUnknown = 0;
constexpr uint stateConnectedLocal = 50;
constexpr uint connectivityNone = 1;

// Takes the number out of a D-Bus variant if it is wrapped in one. A value that does not convert
// gives an empty result, which for the state means Unknown and not 0 by accident.
std::optional<uint> unsignedValue(QVariant value)
{
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    return ok ? std::optional(number) : std::nullopt;
}
} // namespace

NetworkReachability NetworkManagerConnectivity::fromNetworkManager(std::optional<uint> state,
                                                                   std::optional<uint> connectivity)
{
    if (!state || *state == stateUnknown)
        return NetworkReachability::Unknown;
    // A state below 50 is offline whatever the connectivity says. From 50 up, connectivity
    // decides: 1 gives Offline, while any other value, or none received yet, gives Online, because
    // an empty optional does not equal 1.
    if (*state < stateConnectedLocal || connectivity == connectivityNone)
        return NetworkReachability::Offline;
    return NetworkReachability::Online;
}

NetworkManagerConnectivity::NetworkManagerConnectivity(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // Without a bus nothing is subscribed or asked, and the destructor has nothing to undo.
    if (!m_bus.isConnected())
        return;
    // StateChanged is NetworkManager's own signal for the overall state; the
    // connectivity check's result only comes as a property change (the
    // standard signal, and the older interface-specific one).
    m_listening = m_bus.connect(service, path, interface, QStringLiteral("StateChanged"), this,
                                SLOT(onStateChanged(uint)));
    m_bus.connect(service, path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    m_bus.connect(service, path, interface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onLegacyPropertiesChanged(QVariantMap)));
    // Asked after subscribing, so a change that happens while the answer is on its way still
    // reaches a slot.
    QDBusMessage getAll = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("GetAll"));
    getAll << interface;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(getAll), this);
    // On an error both values stay as they are, and later signals can still fill them in.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<QVariantMap> reply = *call;
        call->deleteLater();
        if (!reply.isError())
            apply(reply.value());
    });
}

NetworkManagerConnectivity::~NetworkManagerConnectivity()
{
    if (!m_listening)
        return;
    // Each disconnect repeats the arguments of its connect, which is how QtDBus finds the
    // subscription to remove.
    m_bus.disconnect(service, path, interface, QStringLiteral("StateChanged"), this, SLOT(onStateChanged(uint)));
    m_bus.disconnect(service, path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                     SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    m_bus.disconnect(service, path, interface, QStringLiteral("PropertiesChanged"), this,
                     SLOT(onLegacyPropertiesChanged(QVariantMap)));
}

void NetworkManagerConnectivity::onStateChanged(uint state)
{
    m_state = state;
    update();
}

void NetworkManagerConnectivity::onPropertiesChanged(const QString &interfaceName, const QVariantMap &changed,
                                                     const QStringList &)
{
    // The standard signal is sent for every interface of the object, and another interface may
    // have properties of the same name. `changed` is the parameter here; in update() it is the
    // member that is emitted.
    if (interfaceName == interface)
        apply(changed);
}

void NetworkManagerConnectivity::onLegacyPropertiesChanged(const QVariantMap &changed)
{
    apply(changed);
}

void NetworkManagerConnectivity::apply(const QVariantMap &properties)
{
    // A change signal carries only the properties that changed, so an absent key keeps its earlier
    // value. A key that is present but unreadable clears it.
    if (properties.contains(stateName))
        m_state = unsignedValue(properties.value(stateName));
    if (properties.contains(connectivityName))
        m_connectivity = unsignedValue(properties.value(connectivityName));
    update();
}

void NetworkManagerConnectivity::update()
{
    const NetworkReachability now = fromNetworkManager(m_state, m_connectivity);
    // exchange() stores the new value and returns the previous one, so observers are told just
    // when the result differs: a state going from 60 to 70 with unchanged connectivity emits
    // nothing. The value is stored before the signal goes out.
    if (m_reachability.exchange(now) != now)
        changed.emit();
}

} // namespace ferrick::platform
