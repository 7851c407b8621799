#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "Platform/SoundServer.h"

#include <functional>
#include <initializer_list>
#include <memory>

namespace ferrick::platform {
class MainQueue;
} // namespace ferrick::platform

namespace ferrick::audio {

/// Follows some kinds of a sound server's events. They come on the server's
/// thread, often in bursts; each burst becomes one call on the main queue.
/// Nothing is called after `stop` or the end of the batch. Main thread.
class SoundServerEventBatch final
{
public:
    SoundServerEventBatch(std::shared_ptr<platform::SoundServer> server, platform::MainQueue &mainQueue);
    ~SoundServerEventBatch();
    SoundServerEventBatch(const SoundServerEventBatch &) = delete;
    SoundServerEventBatch &operator=(const SoundServerEventBatch &) = delete;

    /// Calls `onBurst` on the main queue after events of the `followed` kinds
    /// (once for all that arrive before it runs). Replaces an earlier start.
    void start(std::initializer_list<platform::SoundServerEvent> followed, std::function<void()> onBurst);
    void stop();

private:
    struct Run;

    std::shared_ptr<platform::SoundServer> m_server;
    platform::MainQueue &m_mainQueue;
    core::Subscription m_events;
    /// The current start's state; posted calls hold it weakly, so a stop ends them.
    std::shared_ptr<Run> m_run;
};

} // namespace ferrick::audio
