/*
 * Holds shared references in a list under increasing ids, each with a queued task that removes its
 * own entry. The tasks see the list only weakly, so one that runs after the holder is gone, or
 * after releaseNow() took its entry, does nothing.
 */
#include "FerrickHub/DeferredReleases.h"

#include "Platform/MainQueue.h"

#include <algorithm>
#include <utility>

namespace ferrick::hub {

DeferredReleases::DeferredReleases(platform::MainQueue &queue)
    : m_queue(queue)
    , m_held(std::make_shared<std::vector<Held>>())
{
}

DeferredReleases::~DeferredReleases()
{
    releaseNow();
}

void DeferredReleases::add(std::shared_ptr<void> object)
{
    if (!object)
        return;
    const std::uint64_t id = m_nextId++;
    m_held->push_back({id, std::move(object)});
    m_queue.post([held = std::weak_ptr<std::vector<Held>>(m_held), id] {
        const auto kept = held.lock();
        if (!kept)
            return;
        const auto found = std::find_if(kept->begin(), kept->end(), [id](const Held &h) { return h.id == id; });
        if (found == kept->end())
            return;
        // Out of the list before it goes: its end may hand over another.
        std::shared_ptr<void> object = std::move(found->object);
        kept->erase(found);
    });
}

void DeferredReleases::releaseNow()
{
    // Each batch is moved out before its objects are released, because a destructor may call add()
    // and grow the list; the loop repeats until nothing new arrives.
    while (!m_held->empty()) {
        std::vector<Held> taken = std::exchange(*m_held, {});
        for (Held &held : taken)
            held.object.reset();
    }
}

} // namespace ferrick::hub
