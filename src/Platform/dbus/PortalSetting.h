#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace ferrick::platform {

/// One value of the desktop portal's settings (org.freedesktop.portal.Settings):
/// read once asynchronously at construction, then kept current from the
/// portal's SettingChanged signal for the same namespace and key. The value is
/// handed out with every D-Bus variant layer peeled off; it is invalid until
/// the portal answers, and stays invalid when the portal is missing or lacks
/// the setting. Main thread only.
class PortalSetting final : public QObject
{
    Q_OBJECT

public:
    PortalSetting(QDBusConnection bus, QString settingNamespace, QString key, QObject *parent = nullptr);
    ~PortalSetting() override;

    /// The current value; invalid while unknown.
    const QVariant &value() const { return m_value; }
    /// Whether the portal has answered the first read (with or without a value).
    bool hasAnswered() const { return m_answered; }
    /// Called on the main thread when the first read is answered (even without
    /// a value) and on every SettingChanged for this setting.
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }

    /// `value` without its D-Bus variant wrappings (Settings.Read adds one
    /// more layer than ReadOne).
    static QVariant unwrapped(QVariant value);

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage &message);

private:
    void onReadFinished(QDBusPendingCallWatcher *watcher);

    QDBusConnection m_bus;
    QString m_namespace;
    QString m_key;
    QVariant m_value;
    bool m_answered = false;
    core::Signal<> m_changed;
};

} // namespace ferrick::platform
