/*
 * Plays a desktop notification server from memory. Requests are recorded and applied at once,
 * while their answers are posted to the main queue through later(), or parked while replies are
 * held. An empty m_owner stands for no server, and requests then get an empty or negative answer.
 * The calls a test makes, setOwner(), invokeAction() and close(), run the event callbacks directly
 * before they return.
 */
#include "Platform/fake/FakeNotificationServer.h"

namespace ferrick::platform {

FakeNotificationServer::FakeNotificationServer(MainQueue &queue, QString owner)
    : m_queue(queue)
    , m_owner(std::move(owner))
{
}

void FakeNotificationServer::later(std::function<void()> task)
{
    // Tasks may capture a raw `this`, so each one first checks the shared flag, which the
    // destructor sets to false. Without the check, a task still queued after destruction would
    // touch a dead server.
    m_queue.post([alive = std::weak_ptr<bool>(m_alive), task = std::move(task)] {
        if (const auto flag = alive.lock(); flag && *flag)
            task();
    });
}

void FakeNotificationServer::setEvents(Events events)
{
    m_events = std::move(events);
    // A new listener hears the current owner straight away, even when it is empty.
    if (m_events.ownerChanged)
        m_events.ownerChanged(m_owner);
}

void FakeNotificationServer::notify(const NotificationServerRequest &request,
                                    std::function<void(std::optional<NotificationServerReply>)> reply)
{
    std::optional<NotificationServerReply> answer;
    if (!m_owner.isEmpty()) {
        // An id is reused only while it is still shown. The first request gets 1, and a second
        // with replacesId 1 gets 1 again; once 1 is closed, the same request gets 2.
        const quint32 id = request.replacesId != 0 && m_shown.contains(request.replacesId) ? request.replacesId
                                                                                            : m_nextId++;
        if (!m_shown.contains(id))
            m_shown.append(id);
        m_calls.append({request, id});
        answer = NotificationServerReply{m_owner, id};
    }
    // The answer is fixed here, so a change of owner before delivery does not alter it.
    auto deliver = [reply = std::move(reply), answer] { reply(answer); };
    if (m_holding)
        m_heldReplies.append(std::move(deliver));
    else
        later(std::move(deliver));
}

void FakeNotificationServer::releaseReplies()
{
    // holdReplies(false) only clears the flag; this call is what posts the parked answers, in the
    // order they were asked for.
    m_holding = false;
    for (auto &reply : std::exchange(m_heldReplies, {}))
        later(std::move(reply));
}

void FakeNotificationServer::closeNotification(const QString &owner, quint32 id)
{
    // Recorded before the check, so calls with an outdated owner or an unknown id show up too,
    // though they cause no closed event.
    m_closeCalls.append({owner, id});
    if (owner != m_owner || !m_shown.removeOne(id))
        return;
    later([this, owner, id] {
        if (m_events.closed)
            m_events.closed(owner, id, closedByCall);
    });
}

void FakeNotificationServer::serverInformation(std::function<void(bool answered)> answered)
{
    ++m_serverInformationCalls;
    later([answered = std::move(answered), present = !m_owner.isEmpty()] { answered(present); });
}

void FakeNotificationServer::capabilities(std::function<void(std::optional<QStringList>)> reply)
{
    later([reply = std::move(reply), present = !m_owner.isEmpty(), list = capabilityList] {
        reply(present ? std::optional(list) : std::nullopt);
    });
}

void FakeNotificationServer::setOwner(const QString &owner)
{
    if (owner == m_owner)
        return;
    m_owner = owner;
    // The old ids vanish without closed events, and m_nextId keeps counting under the new owner.
    m_shown.clear();
    if (m_events.ownerChanged)
        m_events.ownerChanged(owner);
}

void FakeNotificationServer::invokeAction(quint32 id, const QString &key, const QString &sender)
{
    if (m_events.actionInvoked)
        m_events.actionInvoked(sender.isEmpty() ? m_owner : sender, id, key);
}

void FakeNotificationServer::close(quint32 id, quint32 reason, const QString &sender)
{
    const QString from = sender.isEmpty() ? m_owner : sender;
    // A signal from another connection still reaches the listener but must not take the
    // notification off the shown list.
    if (from == m_owner)
        m_shown.removeOne(id);
    if (m_events.closed)
        m_events.closed(from, id, reason);
}

} // namespace ferrick::platform
