/*
 * Holds the display choice in memory and mirrors it to the defaults store: the constructor reads
 * it, and each setter updates the observable, then the store, then calls notify, so onChanged
 * finds both up to date. Setters can run inside one another, with m_suppressChangeNotification
 * muting onChanged for the inner call.
 */
#include "FerrickHub/ScreenSelectionSettings.h"

#include "Platform/DefaultsStore.h"

#include <QJsonDocument>

#include <limits>

namespace ferrick::hub {

namespace {

std::optional<int> readLegacyID(const platform::DefaultsStore &defaults)
{
    // Only a stored integer counts; a double or text is not a display number.
    const QVariant stored = defaults.value(ScreenSelectionSettings::screenIDKey);
    if (stored.typeId() != QMetaType::LongLong)
        return std::nullopt;
    const qint64 value = stored.toLongLong();
    // Checked before narrowing, since 4294967296 would wrap to 0 and could name a different
    // display.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

} // namespace

ScreenSelectionSettings::ScreenSelectionSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_screenID(readLegacyID(defaults))
    , m_rememberedScreen(decode(defaults.dataValue(rememberedScreenKey).value_or(QByteArray())))
    , m_allScreens(defaults.boolValue(allScreensKey).value_or(false))
{
}

QByteArray ScreenSelectionSettings::encode(const RememberedScreen &screen)
{
    return QJsonDocument(screen.toJson()).toJson(QJsonDocument::Compact);
}

std::optional<RememberedScreen> ScreenSelectionSettings::decode(const QByteArray &data)
{
    // The constructor passes an empty array when the key holds no data, so this is the ordinary
    // case of nothing remembered.
    if (data.isEmpty())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    return RememberedScreen::fromJson(document.object());
}

void ScreenSelectionSettings::notify()
{
    if (!m_suppressChangeNotification && onChanged)
        onChanged();
}

void ScreenSelectionSettings::setScreenID(std::optional<int> id)
{
    m_screenID.set(id);
    if (id)
        m_defaults.setValue(screenIDKey, qint64(*id));
    else
        m_defaults.removeValue(screenIDKey);
    notify();
}

void ScreenSelectionSettings::setRememberedScreen(std::optional<RememberedScreen> screen)
{
    m_rememberedScreen.set(screen);
    if (screen)
        m_defaults.setValue(rememberedScreenKey, encode(*screen));
    else
        m_defaults.removeValue(rememberedScreenKey);
    // Clearing the legacy id would call onChanged by itself, so it is muted here. The earlier flag
    // value is put back instead of false because adoptLegacyChoice calls this method already
    // muted, and the notify below must stay silent then.
    const bool wasSuppressed = m_suppressChangeNotification;
    m_suppressChangeNotification = true;
    setScreenID(std::nullopt);
    m_suppressChangeNotification = wasSuppressed;
    notify();
}

void ScreenSelectionSettings::setAllScreens(bool all)
{
    m_allScreens.set(all);
    m_defaults.setValue(allScreensKey, all);
    notify();
}

void ScreenSelectionSettings::adoptLegacyChoice(const QList<ConnectedScreen> &connected)
{
    // A remembered display wins over the legacy number. If that number is not connected, nothing
    // is written, so it stays stored for a later call.
    if (rememberedScreen())
        return;
    const std::optional<RememberedScreen> adopted = ScreenSelectionPolicy::adoptLegacyID(screenID(), connected);
    if (!adopted)
        return;
    const bool wasSuppressed = m_suppressChangeNotification;
    m_suppressChangeNotification = true;
    setRememberedScreen(adopted);
    m_suppressChangeNotification = wasSuppressed;
}

} // namespace ferrick::hub
