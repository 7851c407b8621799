/*
 * Keeps a local copy of one portal setting. The constructor subscribes to SettingChanged and then
 * sends an asynchronous Read; onReadFinished() and onSettingChanged() both store the unwrapped
 * value in m_value and emit m_changed, so observers fetch the new value from the object rather
 * than from the signal.
 */
#include "Platform/dbus/PortalSetting.h"

#include "Platform/Logger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace ferrick::platform {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
constexpr int readTimeoutMs = 5000;

const Logger &log()
{
    static const Logger logger(QStringLiteral("app.ferrick"), QStringLiteral("platform.portal.settings"));
    return logger;
}

} // namespace

PortalSetting::PortalSetting(QDBusConnection bus, QString settingNamespace, QString key, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_namespace(std::move(settingNamespace))
    , m_key(std::move(key))
{
    if (!m_bus.isConnected()) {
        log().notice(QStringLiteral("no session bus; %1 %2 stays unknown").arg(m_namespace, m_key));
        // Without a bus no reply can come, so the setting counts as answered with an invalid
        // value. There is no emit, since nobody can observe the object during construction.
        m_answered = true;
        return;
    }
    // Only the portal's owner may change the value: the subscription names the
    // service, and the bus delivers the signal only from that name's owner.
    if (!m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                       SLOT(onSettingChanged(QDBusMessage))))
        log().notice(QStringLiteral("cannot follow changes of %1 %2: %3")
                         .arg(m_namespace, m_key, m_bus.lastError().message()));
    // The read goes out after the subscription, so a change made while it is pending is still
    // noticed.
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << m_namespace << m_key;
    // Asynchronous: the portal may be slow to start, and the main thread must not wait.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read, readTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) { onReadFinished(w); });
}

PortalSetting::~PortalSetting() = default;

QVariant PortalSetting::unwrapped(QVariant value)
{
    // A variant holding a variant holding a string takes two rounds and yields the string; a plain
    // value passes through untouched.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

void PortalSetting::onReadFinished(QDBusPendingCallWatcher *watcher)
{
    // Deletion is deferred because the watcher is still emitting its finished signal here.
    watcher->deleteLater();
    m_answered = true;
    const QDBusMessage reply = watcher->reply();
    // A failed or empty reply leaves m_value as it is but still notifies, so observers learn that
    // the wait is over.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        log().info(QStringLiteral("the desktop portal offers no %1 %2 (%3)").arg(m_namespace, m_key, reply.errorName()));
    else
        m_value = unwrapped(reply.arguments().constFirst());
    m_changed.emit();
}

void PortalSetting::onSettingChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    // The portal announces changes of all its settings through this one signal, so other
    // namespaces and keys are dropped here.
    if (args.size() != 3 || args[0].toString() != m_namespace || args[1].toString() != m_key)
        return;
    m_value = unwrapped(args[2]);
    m_changed.emit();
}

} // namespace ferrick::platform
