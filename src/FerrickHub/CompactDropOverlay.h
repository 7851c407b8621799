#pragma once

#include "Platform/MainQueue.h"
#include "Platform/PanelWindow.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace ferrick::hub {

/// The drop target over the compact notch: a drag of files, images, text or
/// links resting 0.6 s asks to open the panel (spring-loading); the overlay
/// then stays to receive the drop and hands the items over; a watchdog ends
/// the spring-loaded phase 3 s after the spring fired, which is also how a
/// spring-loaded drag that left the window and ended elsewhere is concluded.
/// Timers run on the main queue and end with the overlay. Main thread only.
class CompactDropOverlay
{
public:
    static constexpr double springThreshold = 0.6;
    static constexpr double springWatchdogTimeout = 3.0;

    explicit CompactDropOverlay(platform::MainQueue &queue);
    ~CompactDropOverlay();

    std::function<void()> onHoverExpand;
    std::function<void(const QList<platform::DragItem> &)> onDrop;
    std::function<void()> onConcluded;

    bool isHandlingSpringDrop() const { return m_isHandlingSpringDrop; }
    bool isSpringTimerRunning() const { return m_springTimer.isScheduled(); }

    /// The drag types the overlay takes, as MIME types, in order: file URL,
    /// PNG, TIFF, string, URL (file and other URLs share text/uri-list; a
    /// string may name its UTF-8 charset).
    static const QStringList &registeredDragTypes();
    /// Whether a drag offering `formats` carries one of the registered types.
    static bool acceptsDragTypes(const QStringList &formats);

    /// Takes a drag of a registered type (starting the spring timer) and
    /// answers true; any other drag is refused and starts nothing.
    bool draggingEntered(const QStringList &formats);
    void draggingExited();
    void draggingEnded();
    /// True when at least one item was dropped.
    bool performDragOperation(const QList<platform::DragItem> &items);
    void cancelSpringTimer() { m_springTimer.reset(); }

private:
    void startSpringTimer();
    void concludeSpringDrop();

    platform::MainQueue &m_queue;
    bool m_isHandlingSpringDrop = false;
    platform::ScheduledTask m_springTimer;
    platform::ScheduledTask m_springWatchdog;
    std::shared_ptr<CompactDropOverlay *> m_self;
};

} // namespace ferrick::hub
