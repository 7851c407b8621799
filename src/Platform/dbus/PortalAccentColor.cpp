#include "Platform/dbus/PortalAccentColor.h"

#include "Platform/Logger.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace ferrick::platform {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString accentKey = QStringLiteral("accent-color");

const Logger &log()
{
    static const Logger logger(QStringLiteral("app.ferrick"), QStringLiteral("platform.appearance.portal"));
    return logger;
}

// Settings.Read wraps the value in one more variant than ReadOne; peel every
// layer, then read the (ddd) structure. Anything else means no colour.
std::uint32_t accentFrom(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return SystemAccentColor::fallbackHex;
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentType() != QDBusArgument::StructureType || arg.currentSignature() != QLatin1String("(ddd)"))
        return SystemAccentColor::fallbackHex;
    double r = -1, g = -1, b = -1;
    arg.beginStructure();
    arg >> r >> g >> b;
    arg.endStructure();
    return SystemAccentColor::pack(r, g, b);
}

} // namespace

PortalAccentColor::PortalAccentColor(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected()) {
        log().notice(QStringLiteral("no session bus; the accent colour stays 007AFF"));
        return;
    }
    // Only the portal's owner may change the colour: the subscription names the
    // service, and the bus delivers the signal only from that name's owner.
    if (!m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                       SLOT(onSettingChanged(QDBusMessage))))
        log().notice(QStringLiteral("cannot follow accent colour changes: %1").arg(m_bus.lastError().message()));
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceNamespace << accentKey;
    // Asynchronous: the portal may be slow to start, and the main thread must not wait.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) { onReadFinished(w); });
}

PortalAccentColor::~PortalAccentColor() = default;

void PortalAccentColor::onReadFinished(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    m_answered = true;
    const QDBusMessage reply = watcher->reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        log().info(QStringLiteral("the desktop portal offers no accent colour (%1); using 007AFF").arg(reply.errorName()));
        return;
    }
    store(accentFrom(reply.arguments().constFirst()));
}

void PortalAccentColor::onSettingChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (args.size() != 3 || args[0].toString() != appearanceNamespace || args[1].toString() != accentKey)
        return;
    store(accentFrom(args[2]));
}

void PortalAccentColor::store(std::uint32_t hex)
{
    if (hex == m_hex)
        return;
    m_hex = hex;
    m_changed.emit();
}

} // namespace ferrick::platform
