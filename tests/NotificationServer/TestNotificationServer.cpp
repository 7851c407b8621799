/*
 * Answers the freedesktop notification calls on a given D-Bus connection and keeps two lists: the
 * calls received and the ids still open. Calls arrive once start() has succeeded; Notify and
 * CloseNotification add to the record, and a test plays the person through invokeAction() and
 * close(), either directly or from another process through the Control object on its own path.
 * Closing by a test and closing by a bus call both end in close(), where the list of open ids
 * decides whether NotificationClosed goes out.
 */
#include "TestNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace ferrick::testsupport {

const QString TestNotificationServer::serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString TestNotificationServer::objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString TestNotificationServer::controlPath = QStringLiteral("/app/ferrick/TestNotificationServer");
const QString TestNotificationServer::controlInterface = QStringLiteral("app.ferrick.TestNotificationServer");

/// The commands of a test in another process.
class TestNotificationServer::Control final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.ferrick.TestNotificationServer")
public:
    explicit Control(TestNotificationServer &server)
        : m_server(server)
    {
    }

public Q_SLOTS:
    // Leaves thenClose at its default, so a press sent over D-Bus also closes the notification
    // with reason 2.
    void InvokeAction(uint id, const QString &key) { m_server.invokeAction(id, key); }
    void Close(uint id, uint reason) { m_server.close(id, reason); }
    QStringList Calls()
    {
        QStringList lines;
        // std::as_const keeps the loop from detaching, and so copying, the shared list.
        for (const QJsonObject &call : std::as_const(m_server.m_calls))
            lines.append(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
        return lines;
    }

private:
    TestNotificationServer &m_server;
};

TestNotificationServer::TestNotificationServer(const QDBusConnection &connection, const QString &recordPath)
    : m_connection(connection)
    , m_recordPath(recordPath)
    , m_control(new Control(*this))
{
    // The QObject parent owns the control object and deletes it, so no destructor code is needed
    // for it.
    m_control->setParent(this);
}

TestNotificationServer::~TestNotificationServer()
{
    stop();
}

bool TestNotificationServer::start()
{
    if (m_started)
        return true;
    if (!m_connection.isConnected()) {
        m_error = QStringLiteral("not connected: %1").arg(m_connection.lastError().message());
        return false;
    }
    // The objects go up before the name is taken, so a client that sees the name appear finds them
    // ready. Exporting the signals is what puts the Q_EMITs below on the bus.
    if (!m_connection.registerObject(objectPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        || !m_connection.registerObject(controlPath, m_control, QDBusConnection::ExportAllSlots)) {
        m_error = QStringLiteral("cannot register the objects: %1").arg(m_connection.lastError().message());
        m_connection.unregisterObject(objectPath);
        return false;
    }
    if (!m_connection.registerService(serviceName)) {
        m_error = QStringLiteral("cannot take %1: %2").arg(serviceName, m_connection.lastError().message());
        m_connection.unregisterObject(objectPath);
        m_connection.unregisterObject(controlPath);
        return false;
    }
    m_started = true;
    return true;
}

void TestNotificationServer::stop()
{
    if (!m_started)
        return;
    m_started = false;
    // Open ids are dropped without NotificationClosed. The recorded calls stay readable, and
    // m_nextId keeps counting, so a restart does not hand out old ids again.
    m_connection.unregisterService(serviceName);
    m_connection.unregisterObject(objectPath);
    m_connection.unregisterObject(controlPath);
    m_shown.clear();
}

void TestNotificationServer::record(const QJsonObject &call)
{
    m_calls.append(call);
    if (m_recordPath.isEmpty())
        return;
    QFile file(m_recordPath);
    if (file.open(QIODevice::Append)) {
        // One compact object per line, written out at once, so another process can read the file
        // while the server runs.
        file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
        file.flush();
    }
}

void TestNotificationServer::invokeAction(uint id, const QString &key, bool thenClose)
{
    Q_EMIT ActionInvoked(id, key);
    // The action goes out before the close, so a client still knows the notification when it hears
    // of the press.
    if (thenClose)
        close(id, 2);
}

void TestNotificationServer::close(uint id, uint reason)
{
    // removeOne is true just for an open id, so closing twice or closing an unknown id sends no
    // signal.
    if (m_shown.removeOne(id))
        Q_EMIT NotificationClosed(id, reason);
}

QStringList TestNotificationServer::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("sound")};
}

uint TestNotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                    const QString &summary, const QString &body, const QStringList &actions,
                                    const QVariantMap &hints, int expireTimeout)
{
    // An id is reused while it is still open. After ids 1 and 2, replacing 1 returns 1; if 1 has
    // been closed, the same request gets 3.
    const uint id = replacesId != 0 && m_shown.contains(replacesId) ? replacesId : m_nextId++;
    if (!m_shown.contains(id))
        m_shown.append(id);
    record({
        {QStringLiteral("call"), QStringLiteral("Notify")},
        {QStringLiteral("id"), qint64(id)},
        {QStringLiteral("appName"), appName},
        {QStringLiteral("replacesId"), qint64(replacesId)},
        {QStringLiteral("appIcon"), appIcon},
        {QStringLiteral("summary"), summary},
        {QStringLiteral("body"), body},
        {QStringLiteral("actions"), QJsonArray::fromStringList(actions)},
        {QStringLiteral("hints"), QJsonObject::fromVariantMap(hints)},
        {QStringLiteral("expireTimeout"), expireTimeout},
    });
    return id;
}

void TestNotificationServer::CloseNotification(uint id)
{
    record({{QStringLiteral("call"), QStringLiteral("CloseNotification")}, {QStringLiteral("id"), qint64(id)}});
    close(id, 3);
}

QString TestNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    // Qt D-Bus sends the return value first and then the reference parameters, which gives the
    // reply order name, vendor, version, specification version.
    vendor = QStringLiteral("Ondrel tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test notification server");
}

} // namespace ferrick::testsupport

#include "TestNotificationServer.moc"
