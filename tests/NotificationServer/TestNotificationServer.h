#pragma once

#include <QDBusConnection>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace ferrick::testsupport {

/// A desktop notification server for tests: it takes
/// "org.freedesktop.Notifications" on the connection it is given, answers
/// the protocol's calls (shows nothing), records each Notify and
/// CloseNotification (in memory and, when given a path, as JSON lines in a
/// file), and sends ActionInvoked and NotificationClosed on command, from its
/// own connection, as a real server does when the person answers.
///
/// Commands also arrive over D-Bus, for tests in another process: path
/// controlPath, interface controlInterface, methods InvokeAction(u id, s key),
/// Close(u id, u reason) and Calls() -> as (the recorded JSON lines).
class TestNotificationServer final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    static const QString serviceName;
    static const QString objectPath;
    static const QString controlPath;
    static const QString controlInterface;

    TestNotificationServer(const QDBusConnection &connection, const QString &recordPath = {});
    ~TestNotificationServer() override;

    /// Registers the object and takes the name; false (with error()) when it cannot.
    bool start();
    /// Gives the name and the object up, as a server that quits.
    void stop();
    QString error() const { return m_error; }
    /// The unique name of the server's connection.
    QString uniqueName() const { return m_connection.baseService(); }

    /// Every call recorded so far, oldest first ("call" is "Notify" or
    /// "CloseNotification"; Notify records "id", "appName", "replacesId",
    /// "appIcon", "summary", "body", "actions", "hints", "expireTimeout").
    const QList<QJsonObject> &calls() const { return m_calls; }
    /// The ids shown and not closed.
    QList<uint> shown() const { return m_shown; }

    /// The person pressed `key` on notification `id`; a real server closes the
    /// notification afterwards (reason 2), which `thenClose` does as well.
    void invokeAction(uint id, const QString &key, bool thenClose = true);
    /// The notification went away for `reason` (1 expired, 2 dismissed, 3 closed by call).
    void close(uint id, uint reason);

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    class Control;
    void record(const QJsonObject &call);

    QDBusConnection m_connection;
    QString m_recordPath;
    QString m_error;
    QList<QJsonObject> m_calls;
    QList<uint> m_shown;
    uint m_nextId = 1;
    bool m_started = false;
    Control *m_control = nullptr;
};

} // namespace ferrick::testsupport
