#pragma once

#include <QPointer>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>

namespace ferrick::platform {

/// One running copy of a program per folder it keeps its data in. The first
/// start takes a lock in the folder (held until the process ends, however it
/// ends) and opens a hand-over channel; a later start finds the lock taken and
/// asks the running copy, through that channel, to come forward. Nothing here
/// waits: neither on the lock nor on a running copy that does not answer.
/// Main thread only.
class SessionInstance
{
public:
    enum class Role {
        /// This process holds the lock: it is the one running copy.
        Only,
        /// Another process holds the lock.
        Other,
        /// The lock could not be taken or tested (see problem()): the caller runs unguarded.
        Unguarded,
    };

    /// Takes "<folder>/instance.lock" (created with mode 0600, never followed
    /// through a link) without waiting. As the only copy, also opens the
    /// hand-over channel, named after this user and the folder.
    static std::unique_ptr<SessionInstance> claim(const QString &folder);

    SessionInstance(const SessionInstance &) = delete;
    SessionInstance &operator=(const SessionInstance &) = delete;
    /// Lets go of the lock and the channel.
    ~SessionInstance();

    Role role() const { return m_role; }
    /// Why the lock or the channel is missing; empty when all is well.
    const QString &problem() const { return m_problem; }

    /// As Other: asks the running copy to come forward. Never waits; false
    /// when the request could not be handed over (no channel, or the running
    /// copy has not read its earlier requests).
    bool askToComeForward() const;

    /// As Only: `handler` runs on the calling thread's event loop for every
    /// request to come forward from a process of this user, including those
    /// sent before this call; requests from anyone else are dropped. `context`
    /// ends the watch when it goes. Does nothing without a channel.
    void onComeForward(QObject *context, std::function<void()> handler);

private:
    SessionInstance() = default;
    void takeRequests();

    Role m_role = Role::Unguarded;
    QString m_problem;
    QString m_folder;
    int m_lock = -1;
    int m_channel = -1;
    QPointer<QSocketNotifier> m_notifier;
    std::function<void()> m_handler;
};

} // namespace ferrick::platform
