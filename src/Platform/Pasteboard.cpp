#include "Platform/Pasteboard.h"

#include "Platform/MainQueue.h"

#include <atomic>
#include <mutex>

namespace ferrick::platform {

namespace {

struct ChangeListener {
    MainQueue *queue;
    std::function<void()> handler;
    /// A run is waiting on the queue (set by the counting thread, cleared on
    /// the main thread just before the handler runs).
    std::atomic<bool> pending{false};
    /// Main thread only: cleared when the subscription goes.
    bool active = true;
};

} // namespace

struct Pasteboard::ChangeListeners {
    std::mutex mutex;
    std::vector<std::shared_ptr<ChangeListener>> listeners;
};

Pasteboard::Pasteboard()
    : m_listeners(std::make_shared<ChangeListeners>())
{
}

core::Subscription Pasteboard::observeChanges(MainQueue &queue, std::function<void()> handler)
{
    auto listener = std::make_shared<ChangeListener>();
    listener->queue = &queue;
    listener->handler = std::move(handler);
    {
        std::lock_guard guard(m_listeners->mutex);
        m_listeners->listeners.push_back(listener);
    }
    std::weak_ptr<ChangeListeners> weakList = m_listeners;
    std::weak_ptr<ChangeListener> weakListener = listener;
    return core::Subscription([weakList, weakListener] {
        const auto listener = weakListener.lock();
        if (!listener)
            return;
        listener->active = false;
        if (const auto list = weakList.lock()) {
            // Under the lock: once this returns, changeCounted() posts no more.
            std::lock_guard guard(list->mutex);
            std::erase(list->listeners, listener);
        }
    });
}

void Pasteboard::changeCounted()
{
    std::lock_guard guard(m_listeners->mutex);
    for (const auto &listener : m_listeners->listeners) {
        if (listener->pending.exchange(true))
            continue;
        // The run holds the listener weakly: after the subscription goes it
        // finds the listener gone or inactive and does nothing.
        listener->queue->post([weak = std::weak_ptr<ChangeListener>(listener)] {
            const auto alive = weak.lock();
            if (!alive || !alive->active)
                return;
            alive->pending = false;
            alive->handler();
        });
    }
}

} // namespace ferrick::platform
