#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ferrick::core {

/// An RAII connection: the handler stops being called when the subscription is
/// destroyed or reset. Safe to outlive the signal it came from.
class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    {
    }
    Subscription(Subscription &&other) noexcept
        : m_cancel(std::exchange(other.m_cancel, nullptr))
    {
    }
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_cancel = std::exchange(other.m_cancel, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { reset(); }

    void reset()
    {
        if (auto cancel = std::exchange(m_cancel, nullptr))
            cancel();
    }
    bool isActive() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

/// A list of handlers called in connection order. Not thread-safe: connect,
/// disconnect and emit on one thread (the main thread for everything observable).
/// A handler removed while an emission runs is not called afterwards; one added
/// during an emission is first called by the next emission.
template<typename... Args>
class Signal
{
public:
    Signal() = default;
    Signal(const Signal &) = delete;
    Signal &operator=(const Signal &) = delete;

    [[nodiscard]] Subscription connect(std::function<void(Args...)> handler)
    {
        const std::uint64_t id = ++m_state->nextId;
        m_state->slots.push_back({id, std::make_shared<std::function<void(Args...)>>(std::move(handler))});
        std::weak_ptr<State> weak = m_state;
        return Subscription([weak, id] {
            if (auto state = weak.lock())
                state->remove(id);
        });
    }

    void emit(Args... args) const
    {
        const auto snapshot = m_state->slots;
        for (const auto &slot : snapshot) {
            if (m_state->contains(slot.id))
                (*slot.handler)(args...);
        }
    }

    std::size_t connectionCount() const { return m_state->slots.size(); }

private:
    struct Slot {
        std::uint64_t id;
        std::shared_ptr<std::function<void(Args...)>> handler;
    };
    struct State {
        std::vector<Slot> slots;
        std::uint64_t nextId = 0;
        void remove(std::uint64_t id)
        {
            std::erase_if(slots, [id](const Slot &s) { return s.id == id; });
        }
        bool contains(std::uint64_t id) const
        {
            for (const auto &s : slots)
                if (s.id == id)
                    return true;
            return false;
        }
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace ferrick::core
