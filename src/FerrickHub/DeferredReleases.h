#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::hub {

/// Objects let go of a little later: each one handed over is kept until the
/// main queue's next turn (so it may be inside one of its own handlers, a
/// window whose event ended a drag), or until `releaseNow()` or the holder's
/// destruction, whichever comes first. So nothing handed over outlives its
/// holder's owner, even when the queue never gets to it (at quit, once the
/// event loop has stopped). Main thread only.
class DeferredReleases final
{
public:
    explicit DeferredReleases(platform::MainQueue &queue);
    ~DeferredReleases();
    DeferredReleases(const DeferredReleases &) = delete;
    DeferredReleases &operator=(const DeferredReleases &) = delete;

    /// Keeps `object` until the queue's next turn.
    void add(std::shared_ptr<void> object);
    /// Lets go of everything kept, in the order handed over (and of whatever
    /// that hands over meanwhile).
    void releaseNow();
    std::size_t count() const { return m_held->size(); }

private:
    struct Held {
        std::uint64_t id = 0;
        std::shared_ptr<void> object;
    };

    platform::MainQueue &m_queue;
    std::shared_ptr<std::vector<Held>> m_held;
    std::uint64_t m_nextId = 1;
};

} // namespace ferrick::hub
