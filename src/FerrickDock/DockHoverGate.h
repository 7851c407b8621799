#pragma once

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::dock {

/// The dock icon under the pointer.
struct DockItemHover {
    /// The desktop-entry id of the application the icon stands for.
    QString bundleID;
    /// The icon's title (the entry's Name); the id when it has none.
    QString appName;
    /// The icon's rectangle in desktop coordinates (the X root window's: origin
    /// at the top left of the whole desktop, y down, wherever the primary
    /// display lies); all zero when the dock publishes none.
    QRectF anchorFrame;

    bool operator==(const DockItemHover &) const = default;
};

/// Reports which application icon of the dock the pointer rests on. The
/// callback runs on the main thread, never twice in a row with the same
/// value, and not after `stop()` returned.
class DockHoverObserving
{
public:
    virtual ~DockHoverObserving() = default;
    std::function<void(const std::optional<DockItemHover> &)> onHoverChange;
    /// Does nothing while already observing.
    virtual void start() = 0;
    virtual void stop() = 0;
};

/// Pointer movement around the icon and the preview panel turned into one
/// decision per event: idle (nothing shown), showing (the panel is up),
/// armed (the panel hid; the last icon is remembered so that coming back
/// onto it shows the panel again). A value; its owner feeds it events.
class DockCursorGate
{
public:
    enum class Phase { idle, showing, armed };
    enum class Decision { none, cancelDismiss, scheduleDismiss, reshow, disarm };

    Phase phase() const { return m_phase; }
    void shown() { m_phase = Phase::showing; }
    void armed() { m_phase = Phase::armed; }
    void disabled() { m_phase = Phase::idle; }
    /// The armed phase ran out: `disarm` and idle when armed, else `none`.
    Decision expire();
    /// Never changes the phase.
    Decision moved(bool insideHotZone, bool insideArmedIcon) const;

    bool operator==(const DockCursorGate &) const = default;

private:
    Phase m_phase = Phase::idle;
};

/// A piece of scheduled work; cancelling before it runs means it never runs,
/// later it is harmless. Dropping the handle does not cancel.
class DockHoverDelayWork
{
public:
    virtual ~DockHoverDelayWork() = default;
    virtual void cancel() = 0;
};

/// One-shot delayed work on the main thread.
class DockHoverDelayScheduling
{
public:
    virtual ~DockHoverDelayScheduling() = default;
    virtual std::shared_ptr<DockHoverDelayWork> schedule(double afterSeconds, std::function<void()> work) = 0;
};

/// The scheduler over the main queue (a manual one in tests).
class MainQueueHoverDelayScheduling final : public DockHoverDelayScheduling
{
public:
    explicit MainQueueHoverDelayScheduling(platform::MainQueue &queue)
        : m_queue(queue)
    {
    }
    std::shared_ptr<DockHoverDelayWork> schedule(double afterSeconds, std::function<void()> work) override;

private:
    platform::MainQueue &m_queue;
};

/// Races a main-thread operation against a deadline: `done` gets the
/// operation's value, or nothing when the deadline came first, exactly once.
/// The operation is not cancelled when it loses; its late value is dropped.
/// Main thread.
namespace DockDeadline {
template <typename T>
void run(double afterSeconds, DockHoverDelayScheduling &scheduler,
         const std::function<void(std::function<void(T)>)> &operation, std::function<void(std::optional<T>)> done)
{
    auto once = std::make_shared<std::function<void(std::optional<T>)>>(std::move(done));
    auto finish = [once](std::optional<T> value) {
        if (!*once)
            return;
        auto callback = std::move(*once);
        *once = nullptr;
        callback(std::move(value));
    };
    std::shared_ptr<DockHoverDelayWork> deadline =
        scheduler.schedule(afterSeconds, [finish] { finish(std::nullopt); });
    operation([finish, deadline](T value) {
        deadline->cancel();
        finish(std::move(value));
    });
}
} // namespace DockDeadline

} // namespace ferrick::dock
