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
/// The login manager's call decides a refusal and waits at most `timeoutMs`.
/// The session services are asked without waiting: their cookies arrive
/// later, and one that arrives after its assertion was released is given
/// back at once, so a slow session manager neither blocks the caller nor
/// leaves an inhibitor behind. The session manager and the screen saver end
/// ours when our connection closes (a crash too). Main thread only.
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
    using SessionInhibits = std::vector<std::shared_ptr<SessionInhibit>>;
    struct SleepHold {
        QDBusUnixFileDescriptor descriptor;
        SessionInhibits session;
    };
    struct ScreenHold {
        Display *display = nullptr;
        SessionInhibits session;
    };
    std::optional<QDBusUnixFileDescriptor> inhibitSleep(const QString &reason);
    /// Asks the session manager for an inhibitor of `flags` when it runs.
    void inhibitSession(SessionInhibits &into, const QString &reason, std::uint32_t flags);
    /// Asks the session's screen saver for an inhibition when it runs.
    void inhibitScreenSaver(SessionInhibits &into, const QString &reason);
    /// Sends `call` and keeps the cookie it answers in a new entry of `into`.
    void ask(SessionInhibits &into, const QDBusMessage &call, const QString &uninhibit);
    void releaseSession(SessionInhibits &held);
    std::optional<ScreenHold> holdScreen(const QString &reason);
    void releaseScreen(ScreenHold &hold);

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    int m_timeoutMs;
    std::uint32_t m_nextId = 0;
    std::map<std::uint32_t, std::variant<SleepHold, ScreenHold>> m_held;
};

} // namespace ferrick::platform
