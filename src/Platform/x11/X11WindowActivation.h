#pragma once

#include "Platform/WindowActivation.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

typedef struct _XDisplay Display;

namespace ferrick::platform {

/// The EWMH active window on a connection of its own, opened at construction
/// and used on the main thread only. Activation is a `_NET_ACTIVE_WINDOW`
/// request with the pager source and a server timestamp, which window managers
/// honour without their focus-stealing prevention.
class X11WindowActivation final : public WindowActivation
{
public:
    /// `ownProcessId`: windows of this process are never reported as active.
    /// `displayName` empty: $DISPLAY.
    explicit X11WindowActivation(qint64 ownProcessId, const QByteArray &displayName = {});
    ~X11WindowActivation() override;

    bool isAvailable() const { return m_display != nullptr; }

    std::optional<quint64> activeWindow() override;
    bool activate(quint64 window) override;
    bool isActive(quint64 window) override;
    bool isKeyHeld() override;

    /// The display server's time now, in milliseconds (one round trip); none
    /// without a display.
    std::optional<std::uint32_t> currentTime();

private:
    std::optional<quint64> ewmhActiveWindow();
    unsigned long serverTime();

    qint64 m_ownProcessId;
    Display *m_display = nullptr;
    unsigned long m_timeWindow = 0;
};

} // namespace ferrick::platform
