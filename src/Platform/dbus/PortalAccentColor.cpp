/*
 * Turns the portal's accent colour setting into one packed hex colour. The constructor creates a
 * child PortalSetting and observes it; each notification decodes the setting's current value
 * through accentFrom() and hands the result to store(), which tells this object's own observers.
 */
#include "Platform/dbus/PortalAccentColor.h"

#include "Platform/dbus/PortalSetting.h"

#include <QDBusArgument>

namespace ferrick::platform {
namespace {

const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString accentKey = QStringLiteral("accent-color");

// The (ddd) structure of an unwrapped setting; anything else means no colour.
std::uint32_t accentFrom(const QVariant &value)
{
    // A setting without a value is an invalid QVariant, which fails this test and gives the
    // fallback.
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
    , m_setting(new PortalSetting(std::move(bus), appearanceNamespace, accentKey, this))
{
    m_settingSubscription = m_setting->observe([this] { store(accentFrom(m_setting->value())); });
}

PortalAccentColor::~PortalAccentColor() = default;

bool PortalAccentColor::hasAnswered() const
{
    return m_setting->hasAnswered();
}

void PortalAccentColor::store(std::uint32_t hex)
{
    // A first answer without a colour decodes to fallbackHex, which m_hex already holds, so
    // observers hear nothing.
    if (hex == m_hex)
        return;
    m_hex = hex;
    m_changed.emit();
}

} // namespace ferrick::platform
