#pragma once

#include "Platform/PowerAssertions.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

#include <map>
#include <memory>
#include <vector>
#include <variant>

typedef struct _XDisplay Display;

namespace ferrick::platform {

/// Power assertions on Linux. System sleep: the login manager's
/// Inhibit("idle:sleep", "Ondrel", reason, "block"); the descriptor it returns
/// is the assertion, and closing it (a crash too) releases it. Where the
/// session has a session manager (org.gnome.SessionManager), its inhibitor of
/// suspend is taken as well: a desktop's own automatic suspend asks the
/// session manager, and the login manager lets a user override that user's
/// own block. The screen: the X screen saver suspended (blanking and display
/// power saving) on an X connection the assertion keeps open, plus the
/// session's org.freedesktop.ScreenSaver inhibition and the session manager's
/// idle inhibitor (what dims, blanks and locks a GNOME session) while those
/// names have owners. So idle stays free while only the system is kept awake.
///
/// No call waits for an answer: create() answers with an identifier at once.
/// The login manager's descriptor arrives later (within `timeoutMs`) and is
/// kept while the assertion is; one that arrives after its assertion was
/// released, or after the provider is gone, is closed at once. Its refusal
/// is reported through onRefused. The session services' cookies likewise
/// arrive later, and one that arrives after its assertion was released is
/// given back at once; a service without an owner is not started and simply
/// gives nothing. The screen is refused later when neither the X screen saver
/// nor any session service holds it. The session manager and the screen saver
/// end ours when our connection closes (a crash too). Main thread only.
class LogindPowerAssertionProvider final : public PowerAssertionProviding
{
public:
    explicit LogindPowerAssertionProvider(QDBusConnection systemBus = QDBusConnection::systemBus(),
                                          QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                                          int timeoutMs = 2000);
    ~LogindPowerAssertionProvider() override;

    std::optional<std::uint32_t> create(AwakeAssertionKind kind, const QString &reason) override;
    void release(std::uint32_t id) override;

    /// The session manager's inhibitor flags taken with system sleep: suspend.
    static constexpr std::uint32_t sessionSuspendFlags = 4;
    /// The session manager's inhibitor flags taken with the screen: idle.
    static constexpr std::uint32_t sessionIdleFlags = 8;

private:
    /// A session inhibitor asked for and not yet given back: its cookie once
    /// the service answers. Shared with the answer's handler.
    struct SessionInhibit {
        /// The call that gives the cookie back: service, path, interface, method.
        QString service, path, interface, uninhibit;
        bool released = false;
        std::optional<std::uint32_t> cookie;
    };
    /// Told once each session service has answered: whether it gave a cookie.
    using Answered = std::function<void(bool held)>;
    using SessionInhibits = std::vector<std::shared_ptr<SessionInhibit>>;
    struct SleepHold {
        /// Invalid until the login manager answers.
        QDBusUnixFileDescriptor descriptor;
        SessionInhibits session;
    };
    struct ScreenHold {
        Display *display = nullptr;
        SessionInhibits session;
    };
    /// Asks the login manager for the inhibitor of assertion `id`.
    void inhibitSleep(std::uint32_t id, const QString &reason);
    void sleepAnswered(std::uint32_t id, const QDBusPendingCall &answer);
    /// Asks the session manager for an inhibitor of `flags` when it runs.
    void inhibitSession(SessionInhibits &into, const QString &reason, std::uint32_t flags, Answered answered = {});
    /// Asks the session's screen saver for an inhibition when it runs.
    void inhibitScreenSaver(SessionInhibits &into, const QString &reason, Answered answered);
    /// Sends `call` and keeps the cookie it answers in a new entry of `into`.
    void ask(SessionInhibits &into, const QDBusMessage &call, const QString &uninhibit, Answered answered);
    void releaseSession(SessionInhibits &held);
    /// The screen held for assertion `id`; none when nothing can hold it.
    std::optional<ScreenHold> holdScreen(std::uint32_t id, const QString &reason);
    void releaseScreen(ScreenHold &hold);
    /// Drops assertion `id`, if still held, and reports its refusal.
    void refuse(std::uint32_t id);

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    int m_timeoutMs;
    std::uint32_t m_nextId = 0;
    std::map<std::uint32_t, std::variant<SleepHold, ScreenHold>> m_held;
    /// What an answer arriving after the provider is gone finds expired.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace ferrick::platform
