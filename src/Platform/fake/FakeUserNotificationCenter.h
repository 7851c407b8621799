#pragma once

#include "Platform/NotificationServerCenter.h"
#include "Platform/fake/FakeNotificationServer.h"

#include <optional>

namespace ferrick::platform {

/// The notification centre over a FakeNotificationServer, for the tests of
/// features that notify: the same rules as the live centre, a server the test
/// drives, and an authorisation the test may set (a real desktop never says
/// "not determined").
class FakeUserNotificationCenter final : public NotificationServerCenter
{
public:
    explicit FakeUserNotificationCenter(MainQueue &queue, Identity identity = {});

    FakeNotificationServer &server() { return static_cast<FakeNotificationServer &>(serverConnection()); }

    /// Answered instead of asking the server; nullopt: follow the server.
    void setAuthorization(std::optional<NotificationAuthorization> state) { m_authorization = state; }
    /// What requestAuthorization() answers (and the authorisation it leaves);
    /// nullopt: follow the server.
    void setRequestAnswer(std::optional<bool> granted) { m_requestAnswer = granted; }
    int authorizationRequests() const { return m_authorizationRequests; }

    /// The person pressed `actionKey` on the shown notification `identifier`
    /// (UserNotificationResponse::defaultActionIdentifier for a click on it).
    /// False when it is not shown.
    bool press(const QString &identifier, const QString &actionKey);
    /// The person closed the shown notification `identifier`.
    bool dismiss(const QString &identifier);

    void authorization(AuthorizationCompletion completion) override;
    void requestAuthorization(GrantCompletion completion) override;

private:
    std::optional<NotificationAuthorization> m_authorization;
    std::optional<bool> m_requestAnswer;
    int m_authorizationRequests = 0;
};

} // namespace ferrick::platform
