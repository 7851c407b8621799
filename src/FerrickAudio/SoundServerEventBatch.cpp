/*
 * Turns a sound server's events, observed on its own thread, into single calls on the main queue.
 * The observer and the posted calls hold the current run only weakly, so dropping it in stop turns
 * late ones into no-ops.
 */
#include "FerrickAudio/SoundServerEventBatch.h"

#include "Platform/MainQueue.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace ferrick::audio {

struct SoundServerEventBatch::Run {
    std::function<void()> onBurst;
    /// Set by the first event of a burst, cleared when its call runs.
    std::atomic<bool> pending{false};
};

SoundServerEventBatch::SoundServerEventBatch(std::shared_ptr<platform::SoundServer> server,
                                             platform::MainQueue &mainQueue)
    : m_server(std::move(server))
    , m_mainQueue(mainQueue)
{
}

SoundServerEventBatch::~SoundServerEventBatch()
{
    stop();
}

void SoundServerEventBatch::start(std::initializer_list<platform::SoundServerEvent> followed,
                                  std::function<void()> onBurst)
{
    // Ending the previous run first means calls it already posted find no run and never reach the
    // new callback.
    stop();
    m_run = std::make_shared<Run>();
    m_run->onBurst = std::move(onBurst);
    m_events = m_server->observe([kinds = std::vector<platform::SoundServerEvent>(followed),
                                  run = std::weak_ptr<Run>(m_run),
                                  queue = &m_mainQueue](platform::SoundServerEvent event) {
        if (std::find(kinds.begin(), kinds.end(), event) == kinds.end())
            return;
        const std::shared_ptr<Run> now = run.lock();
        // Only the event that flips the flag posts; five events before the call runs give one
        // post.
        if (!now || now->pending.exchange(true))
            return;
        queue->post([run] {
            if (const std::shared_ptr<Run> current = run.lock()) {
                // Cleared before the callback, so an event arriving while it runs posts another
                // call instead of being lost.
                current->pending.store(false);
                if (current->onBurst)
                    current->onBurst();
            }
        });
    });
}

void SoundServerEventBatch::stop()
{
    m_events.reset();
    m_run.reset();
}

} // namespace ferrick::audio
