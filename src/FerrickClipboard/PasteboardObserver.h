#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "Platform/MainQueue.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace ferrick::platform {
class Pasteboard;
}

namespace ferrick::clipboard {

/// Answers the clipboard's change count.
class PasteboardChangeCountProviding
{
public:
    virtual ~PasteboardChangeCountProviding() = default;
    virtual qint64 count() const = 0;
    /// Runs `handler` on `queue` soon after the count moves, at most one run
    /// waiting at a time; a provider that cannot tell never runs it (polling
    /// alone then sees the change).
    [[nodiscard]] virtual core::Subscription observeChanges(platform::MainQueue &, std::function<void()>) const
    {
        return {};
    }
};

/// The system clipboard's change count (Ondrel's own count over the X11
/// selection owner notifications).
class GeneralPasteboardChangeCountProvider final : public PasteboardChangeCountProviding
{
public:
    explicit GeneralPasteboardChangeCountProvider(platform::Pasteboard &pasteboard);
    qint64 count() const override;
    core::Subscription observeChanges(platform::MainQueue &queue, std::function<void()> handler) const override;

private:
    platform::Pasteboard &m_pasteboard;
};

/// Looks at the change count as soon as the provider says it moved (on X11
/// the owner-change event, so a copy is seen as it is made), or, with a
/// provider that cannot tell, once a second on the main queue, and calls
/// `onChange` once for each look at which it moved. A provider that tells is
/// never polled: its count only moves with a notice, and an idle Ondrel then
/// never wakes for the clipboard. Main thread only; stopped until start(),
/// and stopped by its destructor.
class PasteboardObserver
{
public:
    static constexpr double pollInterval = 1.0;

    PasteboardObserver(const PasteboardChangeCountProviding &provider, platform::MainQueue &mainQueue,
                       std::function<void()> onChange);
    ~PasteboardObserver();
    PasteboardObserver(const PasteboardObserver &) = delete;
    PasteboardObserver &operator=(const PasteboardObserver &) = delete;

    /// Does nothing when already running.
    void start();
    /// Keeps the last seen count, so a change made while stopped is reported
    /// at the first look after the next start().
    void stop();
    bool isRunning() const { return m_timer.isScheduled() || m_changes.isActive(); }
    /// Whether it polls (its provider cannot tell of changes).
    bool isPolling() const { return m_timer.isScheduled(); }
    qint64 lastSeen() const { return m_lastSeen; }

private:
    void scheduleTick();
    void tick();
    void check();

    const PasteboardChangeCountProviding &m_provider;
    platform::MainQueue &m_mainQueue;
    std::function<void()> m_onChange;
    qint64 m_lastSeen;
    platform::ScheduledTask m_timer;
    platform::ScheduledTask m_startLook;
    core::Subscription m_changes;
    std::shared_ptr<PasteboardObserver *> m_self;
};

} // namespace ferrick::clipboard
