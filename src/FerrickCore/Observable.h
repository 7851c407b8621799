#pragma once

#include "FerrickCoreTypes/Signal.h"

namespace ferrick::core {

/// A value with change notification: observers hear of a new value after it is
/// stored, and only when it differs from the old one.
template<typename T>
class Observable
{
public:
    Observable() = default;
    explicit Observable(T initial)
        : m_value(std::move(initial))
    {
    }

    const T &value() const { return m_value; }
    const T &operator()() const { return m_value; }

    /// Stores `value`; returns whether it changed (and observers were told).
    bool set(T value)
    {
        if (value == m_value)
            return false;
        m_value = std::move(value);
        m_changed.emit(m_value);
        return true;
    }

    [[nodiscard]] Subscription observe(std::function<void(const T &)> handler)
    {
        return m_changed.connect(std::move(handler));
    }

private:
    T m_value{};
    Signal<const T &> m_changed;
};

} // namespace ferrick::core
