/*
 * Records and routes test notifications. A post becomes a Pending entry that is dispatched inside
 * the call or queued for deliverPending(), depending on the mode given at construction. Both ways
 * end in dispatch(), where a malformed reason decides which kind of observer is reached.
 */
#include "Platform/fake/FakeDistributedNotificationCenter.h"

namespace ferrick::platform {

FakeDistributedNotificationCenter::FakeDistributedNotificationCenter(Delivery delivery)
    : m_delivery(delivery)
{
}

void FakeDistributedNotificationCenter::post(const QString &name, const NotificationUserInfo &userInfo)
{
    // Recorded before dispatch, so an observer that looks at posted() already finds this entry.
    m_posted.push_back({name, userInfo});
    Pending pending{name, userInfo, std::nullopt};
    if (m_delivery == Delivery::Immediate)
        dispatch(pending);
    else
        m_pending.push_back(std::move(pending));
}

void FakeDistributedNotificationCenter::postMalformed(const QString &name, const QString &reason)
{
    Pending pending{name, {}, reason};
    if (m_delivery == Delivery::Immediate)
        dispatch(pending);
    else
        m_pending.push_back(std::move(pending));
}

int FakeDistributedNotificationCenter::deliverPending()
{
    int delivered = 0;
    // Checks the queue again after each delivery: with two entries queued and the first one's
    // handler posting a third, the loop returns 3.
    while (!m_pending.empty()) {
        // Taken out of the queue before dispatch, because a handler may post and change the deque.
        const Pending next = std::move(m_pending.front());
        m_pending.pop_front();
        dispatch(next);
        ++delivered;
    }
    return delivered;
}

void FakeDistributedNotificationCenter::dispatch(const Pending &pending)
{
    if (pending.malformedReason)
        deliverMalformed(pending.name, *pending.malformedReason);
    else
        deliver(pending.name, pending.userInfo);
}

} // namespace ferrick::platform
