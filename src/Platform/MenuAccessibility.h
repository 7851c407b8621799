#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>

namespace ferrick::platform {

class MenuAXSource;

/// The desktop's accessibility service as menu search uses it: sources for
/// running applications and whether the service answers.
class MenuAccessibility
{
public:
    virtual ~MenuAccessibility() = default;
    MenuAccessibility(const MenuAccessibility &) = delete;
    MenuAccessibility &operator=(const MenuAccessibility &) = delete;

    /// A source for the process `pid` that started at `startTime` (the
    /// kernel's start time of the process; none when it was already gone).
    /// Cheap: nothing
    /// is asked until the source is used. A source whose process is gone, or
    /// whose pid now names a process with another start time, reads nothing
    /// and presses nothing.
    virtual std::shared_ptr<MenuAXSource> source(qint64 pid, std::optional<quint64> startTime) = 0;
    /// Asks whether the service answers and remembers the answer; blocks for
    /// at most about a second: call it off the main thread.
    virtual void probe() = 0;
    /// The answer of the last probe (false before any); never blocks.
    virtual bool isAvailable() const = 0;
    /// Turns the session's accessibility switch on: a desktop may keep it off
    /// until a screen reader runs, and programs then expose no menus. True
    /// when it was off and is on now. Blocks for at most about a second: call
    /// it off the main thread.
    virtual bool turnOnForSession() = 0;

protected:
    MenuAccessibility() = default;
};

} // namespace ferrick::platform
