#pragma once

#include "Platform/PowerAssertions.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

#include <map>
#include <variant>

typedef struct _XDisplay Display;

namespace ferrick::platform {

/// Power assertions on Linux. System sleep: the login manager's
/// Inhibit("idle:sleep", "Ondrel", reason, "block"); the descriptor it returns
/// is the assertion, and closing it (a crash too) releases it. Where the
/// session has a session manager (org.gnome.SessionManager), its inhibitor of
/// suspend and idle is taken as well and released with the descriptor: a
/// desktop's own automatic suspend asks the session manager, and the login
/// manager lets a user override that user's own block. The session manager
/// ends it when our connection closes (a crash too). The screen: the
/// X screen saver suspended (blanking and display power saving) on an X
/// connection the assertion keeps open, plus the session's
/// org.freedesktop.ScreenSaver inhibition while that name has an owner. A
/// failed call is a refusal. Calls wait at most `timeoutMs`. Main thread only.
class LogindPowerAssertionProvider final : public PowerAssertionProviding
{
public:
    explicit LogindPowerAssertionProvider(QDBusConnection systemBus = QDBusConnection::systemBus(),
                                          QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                                          int timeoutMs = 2000);
    ~LogindPowerAssertionProvider() override;

    std::optional<std::uint32_t> create(AwakeAssertionKind kind, const QString &reason) override;
    void release(std::uint32_t id) override;

    /// The session manager's inhibitor flags taken with system sleep: suspend and idle.
    static constexpr std::uint32_t sessionInhibitFlags = 4 | 8;

private:
    struct SleepHold {
        QDBusUnixFileDescriptor descriptor;
        std::optional<std::uint32_t> sessionCookie;
    };
    struct ScreenHold {
        Display *display = nullptr;
        std::optional<std::uint32_t> screenSaverCookie;
    };
    std::optional<QDBusUnixFileDescriptor> inhibitSleep(const QString &reason);
    std::optional<std::uint32_t> inhibitSessionSleep(const QString &reason);
    void releaseSleep(SleepHold &hold);
    std::optional<ScreenHold> holdScreen(const QString &reason);
    void releaseScreen(ScreenHold &hold);

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    int m_timeoutMs;
    std::uint32_t m_nextId = 0;
    std::map<std::uint32_t, std::variant<SleepHold, ScreenHold>> m_held;
};

} // namespace ferrick::platform
