#pragma once

#include "Platform/SystemAccentColor.h"

#include <QDBusConnection>
#include <QObject>

namespace ferrick::platform {

class PortalSetting;

/// The desktop portal's accent colour: org.freedesktop.portal.Settings,
/// namespace "org.freedesktop.appearance", key "accent-color" (a (ddd) value
/// in 0…1). Asked once asynchronously at construction, then kept current from
/// the portal's SettingChanged signal. Until the portal answers, or when it
/// is missing or has no accent colour, `currentHex()` is 007AFF.
class PortalAccentColor final : public QObject, public SystemAccentColor
{
    Q_OBJECT

public:
    explicit PortalAccentColor(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~PortalAccentColor() override;

    std::uint32_t currentHex() const override { return m_hex; }
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) override
    {
        return m_changed.connect(std::move(handler));
    }
    /// Whether the portal has answered the first read (with or without a colour).
    bool hasAnswered() const;

private:
    void store(std::uint32_t hex);

    PortalSetting *m_setting = nullptr;
    core::Subscription m_settingSubscription;
    std::uint32_t m_hex = fallbackHex;
    core::Signal<> m_changed;
};

} // namespace ferrick::platform
