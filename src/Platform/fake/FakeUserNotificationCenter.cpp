/*
 * Answers come from a value the test has preset or, when there is none, from the base class
 * working with the fake server. A preset answer is handed to later() and not called back directly.
 * press() and dismiss() look the notification up by identifier, then act on the server with the id
 * and sender found there.
 */
#include "Platform/fake/FakeUserNotificationCenter.h"

namespace ferrick::platform {

FakeUserNotificationCenter::FakeUserNotificationCenter(MainQueue &queue, Identity identity)
    : NotificationServerCenter(std::make_unique<FakeNotificationServer>(queue), queue, std::move(identity))
{
}

void FakeUserNotificationCenter::authorization(AuthorizationCompletion completion)
{
    if (!m_authorization) {
        NotificationServerCenter::authorization(std::move(completion));
        return;
    }
    later([completion = std::move(completion), state = *m_authorization] { completion(state); });
}

void FakeUserNotificationCenter::requestAuthorization(GrantCompletion completion)
{
    // Counted before the branch, so requests passed on to the base class count too.
    ++m_authorizationRequests;
    if (!m_requestAnswer) {
        NotificationServerCenter::requestAuthorization(std::move(completion));
        return;
    }
    const bool granted = *m_requestAnswer;
    // The answer also becomes the preset state, so authorization() stops following the server from
    // here on.
    m_authorization = granted ? NotificationAuthorization::authorized : NotificationAuthorization::denied;
    later([completion = std::move(completion), granted] { completion(granted); });
}

bool FakeUserNotificationCenter::press(const QString &identifier, const QString &actionKey)
{
    const auto shown = serverNotification(identifier);
    if (!shown)
        return false;
    server().invokeAction(shown->id, actionKey, shown->sender);
    return true;
}

bool FakeUserNotificationCenter::dismiss(const QString &identifier)
{
    const auto shown = serverNotification(identifier);
    if (!shown)
        return false;
    server().close(shown->id, NotificationServer::dismissed, shown->sender);
    return true;
}

} // namespace ferrick::platform
