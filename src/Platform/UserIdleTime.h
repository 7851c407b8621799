#pragma once

#include <optional>

namespace ferrick::platform {

/// How long the person has not touched the desktop: the seconds since the last
/// key, pointer or other input event anywhere in the session.
class UserIdleTime
{
public:
    virtual ~UserIdleTime() = default;
    UserIdleTime(const UserIdleTime &) = delete;
    UserIdleTime &operator=(const UserIdleTime &) = delete;

    /// Seconds since the last input event; none when the desktop cannot say
    /// (no display, no idle counter, a negative or non-finite answer).
    virtual std::optional<double> secondsSinceLastInput() = 0;

protected:
    UserIdleTime() = default;
};

} // namespace ferrick::platform
