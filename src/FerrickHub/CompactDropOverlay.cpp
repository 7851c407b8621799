/*
 * Turns drag events into a spring-load phase guarded by one flag. Entering with an accepted type
 * arms the spring timer. When it fires, it sets the flag, asks for expansion and arms the
 * watchdog. The phase ends by a drop, the end of the drag or the watchdog, whichever comes first,
 * and clearing the flag makes later endings do nothing. Handlers may destroy the overlay, so code
 * that continues after one checks a shared pointer cell that the destructor nulls.
 */
#include "FerrickHub/CompactDropOverlay.h"

#include "Platform/Logger.h"

#include <algorithm>

namespace ferrick::hub {

CompactDropOverlay::CompactDropOverlay(platform::MainQueue &queue)
    : m_queue(queue)
    , m_self(std::make_shared<CompactDropOverlay *>(this))
{
}

CompactDropOverlay::~CompactDropOverlay()
{
    *m_self = nullptr;
}

const QStringList &CompactDropOverlay::registeredDragTypes()
{
    static const QStringList types = {
        QStringLiteral("text/uri-list"), QStringLiteral("image/png"),
        QStringLiteral("image/tiff"),    QStringLiteral("text/plain"),
        QStringLiteral("text/plain;charset=utf-8"),
    };
    return types;
}

bool CompactDropOverlay::acceptsDragTypes(const QStringList &formats)
{
    const QStringList &registered = registeredDragTypes();
    return std::any_of(formats.begin(), formats.end(),
                       [&](const QString &format) { return registered.contains(format, Qt::CaseInsensitive); });
}

bool CompactDropOverlay::draggingEntered(const QStringList &formats)
{
    if (!acceptsDragTypes(formats))
        return false;
    platform::Logger(QStringLiteral("app.ferrick.hub"), QStringLiteral("springload"))
        .debug(QStringLiteral("drag entered the notch — run loop mode is default"));
    startSpringTimer();
    return true;
}

void CompactDropOverlay::draggingExited()
{
    // Only the pending spring is cancelled. A phase already begun keeps its flag and watchdog, so
    // the drag may leave without concluding it.
    m_springTimer.reset();
}

void CompactDropOverlay::draggingEnded()
{
    m_springTimer.reset();
    if (m_isHandlingSpringDrop) {
        m_isHandlingSpringDrop = false;
        m_springWatchdog.reset();
        // A copy: the handler may release this overlay.
        if (auto concluded = onConcluded)
            concluded();
    }
}

bool CompactDropOverlay::performDragOperation(const QList<platform::DragItem> &items)
{
    const std::weak_ptr<CompactDropOverlay *> weak = m_self;
    // Set even if the spring never fired, since concludeSpringDrop() returns early without it; a
    // quick drop is thus concluded too.
    m_isHandlingSpringDrop = true;
    m_springTimer.reset();
    if (auto drop = onDrop)
        drop(items);
    if (weak.expired() || !*weak.lock())
        return !items.isEmpty();
    concludeSpringDrop();
    return !items.isEmpty();
}

void CompactDropOverlay::startSpringTimer()
{
    std::weak_ptr<CompactDropOverlay *> weak = m_self;
    m_springTimer = platform::schedule(m_queue, springThreshold, [weak] {
        const auto self = weak.lock();
        CompactDropOverlay *overlay = self ? *self : nullptr;
        if (!overlay)
            return;
        overlay->m_isHandlingSpringDrop = true;
        if (auto expand = overlay->onHoverExpand)
            expand();
        // The local `self` keeps the cell alive, so it can be read after the overlay is gone.
        if (!self || !*self)
            return; // the handler released the overlay
        overlay->m_springWatchdog = platform::schedule(overlay->m_queue, springWatchdogTimeout, [weak] {
            const auto again = weak.lock();
            if (again && *again)
                (*again)->concludeSpringDrop();
        });
    });
}

void CompactDropOverlay::concludeSpringDrop()
{
    if (!m_isHandlingSpringDrop)
        return;
    // Cleared before the handler runs, so a nested call cannot conclude twice.
    m_isHandlingSpringDrop = false;
    m_springWatchdog.reset();
    if (auto concluded = onConcluded)
        concluded();
}

} // namespace ferrick::hub
