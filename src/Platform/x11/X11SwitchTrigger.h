#pragma once

#include "Platform/SwitchKeyTap.h"

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>

typedef struct _XDisplay Display;

namespace ferrick::platform {

/// The window switcher's keyboard tap on X11. `start` grabs Tab with Alt and
/// with Alt+Shift (every Lock/NumLock variant) in synchronous mode on a
/// connection and thread of its own. Each grabbed press goes to the handler
/// on that thread: a swallowed one is released with AsyncKeyboard and the
/// keyboard is taken whole (XGrabKeyboard), so Tab, the arrows, Return,
/// Escape and the Alt release reach the handler and no other program; one
/// that is not swallowed is replayed to the focused window. The thread lets
/// the keyboard go once the handler no longer holds it and every swallowed
/// key is up; it never waits on the main thread.
///
/// Passive grabs are first come: when another program (usually the window
/// manager) holds Alt+Tab, `start` is false and `failure()` is
/// ChordHeldElsewhere. No display: NotTrusted.
class X11SwitchTrigger final : public SwitchKeyTap
{
public:
    explicit X11SwitchTrigger(const QByteArray &displayName = {});
    ~X11SwitchTrigger() override;

    bool isRunning() const override;
    bool start(Handler handler) override;
    void stop() override;
    SwitchTapFailure failure() const override { return m_failure; }

private:
    struct Private;
    QByteArray m_displayName;
    SwitchTapFailure m_failure = SwitchTapFailure::NoFailure;
    std::unique_ptr<Private> d;
};

/// The modifiers held right now (XkbGetState) on a connection of its own,
/// opened on the first question. Main thread.
class X11ModifierState final
{
public:
    explicit X11ModifierState(const QByteArray &displayName = {});
    ~X11ModifierState();
    X11ModifierState(const X11ModifierState &) = delete;
    X11ModifierState &operator=(const X11ModifierState &) = delete;
    /// Shift, Control, Option (Alt), Command (Super); none without a display.
    core::ModifierFlags currentFlags();

private:
    QByteArray m_displayName;
    bool m_opened = false;
    Display *m_display = nullptr;
};

} // namespace ferrick::platform
