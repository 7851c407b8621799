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
/// is the assertion, and closing it (a crash too) releases it. The screen: the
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

private:
    struct ScreenHold {
        Display *display = nullptr;
        std::optional<std::uint32_t> screenSaverCookie;
    };
    std::optional<QDBusUnixFileDescriptor> inhibitSleep(const QString &reason);
    std::optional<ScreenHold> holdScreen(const QString &reason);
    void releaseScreen(ScreenHold &hold);

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    int m_timeoutMs;
    std::uint32_t m_nextId = 0;
    std::map<std::uint32_t, std::variant<QDBusUnixFileDescriptor, ScreenHold>> m_held;
};

} // namespace ferrick::platform
