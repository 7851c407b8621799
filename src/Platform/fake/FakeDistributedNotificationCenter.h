#pragma once

#include "Platform/DistributedNotificationCenter.h"

#include <deque>
#include <optional>
#include <vector>

namespace ferrick::platform {

/// An in-process distributed notification centre for tests. Everything runs
/// on the calling (main) thread.
///
/// With Delivery::Immediate (the default) post() calls the observers before it
/// returns, like a notification from another process that has already
/// arrived. With Delivery::Queued notifications wait until deliverPending(),
/// so a test can check what happens between posting and arrival.
/// Every post() is recorded in posted(), delivered or not.
class FakeDistributedNotificationCenter final : public DistributedNotificationCenter
{
public:
    enum class Delivery { Immediate, Queued };

    struct Posted {
        QString name;
        NotificationUserInfo userInfo;
        bool operator==(const Posted &) const = default;
    };

    explicit FakeDistributedNotificationCenter(Delivery delivery = Delivery::Immediate);

    void post(const QString &name, const NotificationUserInfo &userInfo = {}) override;

    /// Sends a notification whose payload is not a string map, as a foreign
    /// process could; it reaches observeMalformed() handlers only. Not recorded
    /// in posted(); follows the delivery mode.
    void postMalformed(const QString &name, const QString &reason);

    /// Delivers the queued notifications in posting order, including any that
    /// handlers post meanwhile. Returns how many were delivered.
    int deliverPending();
    std::size_t pendingCount() const { return m_pending.size(); }

    const std::vector<Posted> &posted() const { return m_posted; }
    void clearPosted() { m_posted.clear(); }

private:
    struct Pending {
        QString name;
        NotificationUserInfo userInfo;
        std::optional<QString> malformedReason;
    };
    void dispatch(const Pending &pending);

    Delivery m_delivery;
    std::vector<Posted> m_posted;
    std::deque<Pending> m_pending;
};

} // namespace ferrick::platform
