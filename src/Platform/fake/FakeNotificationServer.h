#pragma once

#include "Platform/MainQueue.h"
#include "Platform/NotificationServer.h"

#include <QList>

#include <memory>
#include <utility>

namespace ferrick::platform {

/// A desktop notification server in memory. It answers calls later through the
/// main queue (or holds its answers until released) and sends the server's
/// signals on command, as its owner or as any other connection would.
class FakeNotificationServer final : public NotificationServer
{
public:
    struct Call {
        NotificationServerRequest request;
        quint32 id = 0;
    };

    /// Running as `owner` (empty: no server) from the start.
    explicit FakeNotificationServer(MainQueue &queue, QString owner = QStringLiteral(":1.100"));
    ~FakeNotificationServer() override { *m_alive = false; }

    void setEvents(Events events) override;
    void notify(const NotificationServerRequest &request,
                std::function<void(std::optional<NotificationServerReply>)> reply) override;
    void closeNotification(const QString &owner, quint32 id) override;
    void serverInformation(std::function<void(bool answered)> answered) override;
    void capabilities(std::function<void(std::optional<QStringList>)> reply) override;
    /// What GetCapabilities answers while a server owns the name.
    QStringList capabilityList{QStringLiteral("actions"), QStringLiteral("body")};

    /// A server takes the name as `owner`; empty: the server leaves (its
    /// notifications go with it).
    void setOwner(const QString &owner);
    const QString &owner() const { return m_owner; }

    /// While held, answers to Notify wait for releaseReplies().
    void holdReplies(bool hold) { m_holding = hold; }
    void releaseReplies();

    /// The person pressed `key` (ActionInvoked) or closed the notification.
    /// `sender` defaults to the owner; another name is another connection.
    void invokeAction(quint32 id, const QString &key, const QString &sender = {});
    void close(quint32 id, quint32 reason, const QString &sender = {});

    /// Every Notify, in order; the ids still shown; CloseNotification calls.
    const QList<Call> &calls() const { return m_calls; }
    const QList<quint32> &shown() const { return m_shown; }
    const QList<std::pair<QString, quint32>> &closeCalls() const { return m_closeCalls; }
    int serverInformationCalls() const { return m_serverInformationCalls; }

private:
    /// Posts `task` unless this server is gone by then.
    void later(std::function<void()> task);

    MainQueue &m_queue;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QString m_owner;
    Events m_events;
    QList<Call> m_calls;
    QList<quint32> m_shown;
    QList<std::pair<QString, quint32>> m_closeCalls;
    QList<std::function<void()>> m_heldReplies;
    bool m_holding = false;
    quint32 m_nextId = 1;
    int m_serverInformationCalls = 0;
};

} // namespace ferrick::platform
