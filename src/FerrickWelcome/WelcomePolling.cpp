#include "FerrickWelcome/WelcomePolling.h"

#include "Platform/MainQueue.h"

namespace ferrick::welcome {

namespace {

// The loop's state lives apart from the handle: a delayed task holds it only
// weakly, and a running tick holds it strongly, so a tick that drops its own
// handle still finishes and then schedules nothing more.
struct Loop {
    platform::MainQueue *queue = nullptr;
    double interval = 0;
    std::function<void()> tick;
    platform::ScheduledTask next;
    bool cancelled = false;

    static void scheduleNext(const std::shared_ptr<Loop> &loop)
    {
        std::weak_ptr<Loop> weak = loop;
        loop->next = platform::schedule(*loop->queue, loop->interval, [weak] {
            auto self = weak.lock();
            if (!self || self->cancelled)
                return;
            // This task has run; forget its id so a later cancel does not
            // cancel an id the queue may hand out again.
            self->next = platform::ScheduledTask();
            auto tick = self->tick;
            tick();
            if (!self->cancelled)
                scheduleNext(self);
        });
    }
};

class LiveHandle final : public WelcomePollHandle
{
public:
    explicit LiveHandle(std::shared_ptr<Loop> loop)
        : m_loop(std::move(loop))
    {
    }
    ~LiveHandle() override { cancel(); }
    void cancel() override
    {
        if (!m_loop)
            return;
        m_loop->cancelled = true;
        m_loop->next.reset();
        m_loop.reset();
    }

private:
    std::shared_ptr<Loop> m_loop;
};

class InertHandle final : public WelcomePollHandle
{
public:
    void cancel() override {}
};

} // namespace

std::unique_ptr<WelcomePollHandle> LiveWelcomePoller::every(double intervalSeconds, std::function<void()> tick)
{
    auto loop = std::make_shared<Loop>();
    loop->queue = &m_queue;
    loop->interval = intervalSeconds;
    loop->tick = std::move(tick);
    Loop::scheduleNext(loop);
    return std::make_unique<LiveHandle>(std::move(loop));
}

std::unique_ptr<WelcomePollHandle> InertWelcomePoller::every(double, std::function<void()>)
{
    return std::make_unique<InertHandle>();
}

} // namespace ferrick::welcome
