#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::app {

/// The shelf's services entry on the session bus: Ondrel owns the name
/// "app.ferrick.Ondrel"; the method AddToShelf (interface
/// "app.ferrick.Ondrel.Shelf", object "/app/ferrick/Ondrel/Shelf") takes the
/// items another program hands over (aa{say}: MIME type → bytes) and answers
/// a refusal sentence, or "" when the shelf took them. Calls are answered on
/// the main thread. Unregisters (object and name) when destroyed.
class ShelfServiceBus final : public QDBusVirtualObject
{
public:
    using Items = QList<QMap<QString, QByteArray>>;
    using Handler = std::function<std::optional<QString>(const Items &items, const QString &sender)>;

    static inline const QString serviceName = QStringLiteral("app.ferrick.Ondrel");
    static inline const QString objectPath = QStringLiteral("/app/ferrick/Ondrel/Shelf");
    static inline const QString interfaceName = QStringLiteral("app.ferrick.Ondrel.Shelf");

    /// Null when the bus is not there or the name or object cannot be had.
    static std::unique_ptr<ShelfServiceBus> registerOn(QDBusConnection bus, Handler handler);
    ~ShelfServiceBus() override;

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    ShelfServiceBus(QDBusConnection bus, Handler handler);

    QDBusConnection m_bus;
    Handler m_handler;
    bool m_ownsName = false;
};

} // namespace ferrick::app
