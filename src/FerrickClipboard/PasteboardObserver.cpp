#include "FerrickClipboard/PasteboardObserver.h"

#include "Platform/Pasteboard.h"

namespace ferrick::clipboard {

GeneralPasteboardChangeCountProvider::GeneralPasteboardChangeCountProvider(platform::Pasteboard &pasteboard)
    : m_pasteboard(pasteboard)
{
}

qint64 GeneralPasteboardChangeCountProvider::count() const
{
    return m_pasteboard.changeCount();
}

core::Subscription GeneralPasteboardChangeCountProvider::observeChanges(platform::MainQueue &queue,
                                                                        std::function<void()> handler) const
{
    return m_pasteboard.observeChanges(queue, std::move(handler));
}

PasteboardObserver::PasteboardObserver(const PasteboardChangeCountProviding &provider, platform::MainQueue &mainQueue,
                                       std::function<void()> onChange)
    : m_provider(provider)
    , m_mainQueue(mainQueue)
    , m_onChange(std::move(onChange))
    , m_lastSeen(provider.count())
    , m_self(std::make_shared<PasteboardObserver *>(this))
{
}

PasteboardObserver::~PasteboardObserver()
{
    *m_self = nullptr;
    stop();
}

void PasteboardObserver::start()
{
    if (isRunning())
        return;
    // What was copied while the watch was off is not the person's to keep:
    // only a change from now on counts.
    m_lastSeen = m_provider.count();
    std::weak_ptr<PasteboardObserver *> weak = m_self;
    const auto look = [weak] {
        const auto alive = weak.lock();
        if (alive && *alive)
            (*alive)->check();
    };
    m_changes = m_provider.observeChanges(m_mainQueue, look);
    if (!m_changes.isActive()) {
        // A provider that cannot tell is polled once a second.
        scheduleTick();
        return;
    }
    // A provider that tells of every change needs no poll: the count only
    // moves with a notice. One look now finds a change made since the start.
    m_startLook = platform::schedule(m_mainQueue, 0, look);
}

void PasteboardObserver::stop()
{
    m_timer.reset();
    m_startLook.reset();
    m_changes.reset();
}

void PasteboardObserver::scheduleTick()
{
    std::weak_ptr<PasteboardObserver *> weak = m_self;
    m_timer = platform::schedule(m_mainQueue, pollInterval, [weak] {
        const auto alive = weak.lock();
        if (alive && *alive)
            (*alive)->tick();
    });
}

void PasteboardObserver::tick()
{
    // The next tick is scheduled first, so onChange may stop the observer.
    scheduleTick();
    check();
}

void PasteboardObserver::check()
{
    const qint64 count = m_provider.count();
    if (count == m_lastSeen)
        return;
    m_lastSeen = count;
    m_onChange();
}

} // namespace ferrick::clipboard
