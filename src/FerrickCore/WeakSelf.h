#pragma once

#include <memory>
#include <utility>

namespace ferrick::core {

/// Hands out closures that never keep their owner alive and do nothing once it
/// is gone: callbacks given to services that may outlive the owner (timers,
/// surfaces, menus) call back only while the owner stands.
///
/// The owner holds one as a member, built with `this`; the closures hold a weak
/// reference to it, so they go quiet as soon as the member is destroyed.
template<typename Owner>
class WeakSelf {
public:
    explicit WeakSelf(Owner *owner)
        : m_owner(std::make_shared<Owner *>(owner))
    {
    }

    WeakSelf(const WeakSelf &) = delete;
    WeakSelf &operator=(const WeakSelf &) = delete;

    /// `f(Owner &, args...)`, called only while the owner stands.
    template<typename F>
    auto weakly(F f) const
    {
        return [owner = std::weak_ptr<Owner *>(m_owner), f = std::move(f)](auto &&...args) {
            if (const auto self = owner.lock())
                f(**self, std::forward<decltype(args)>(args)...);
        };
    }

    /// The weak reference itself, for closures that look at more than the owner.
    std::weak_ptr<Owner *> weak() const { return m_owner; }

private:
    std::shared_ptr<Owner *> m_owner;
};

} // namespace ferrick::core
