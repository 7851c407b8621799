/*
 * Refreshes window thumbnails for an application shortly after it comes to the front. An
 * activation schedules a delayed check, the check asks the collaborators for permission, and a
 * warm-up then lists the windows and captures them one after another. Delayed and asynchronous
 * callbacks hold a weak handle to m_self, so they can tell when the warmer is gone.
 */
#include "FerrickDock/DockCacheWarmer.h"

#include "FerrickDock/WindowCapturing.h"
#include "Platform/FrontApplicationObserver.h"

namespace ferrick::dock {

namespace {

bool ask(const std::function<bool()> &fn)
{
    // An unset callback counts as no: without isHeld nothing is held back, but without isEnabled
    // the warmer acts as disabled.
    return fn && fn();
}

} // namespace

DockCacheWarmer::DockCacheWarmer(Collaborators collaborators)
    : m_c(std::move(collaborators))
{
}

DockCacheWarmer::~DockCacheWarmer()
{
    *m_self = nullptr;
    stopObserving();
}

void DockCacheWarmer::startObserving(platform::FrontApplicationObserver &observer,
                                     std::function<std::optional<QString>(qint64)> bundleIDOf)
{
    stopObserving();
    m_observation = observer.observeActivation(
        [weak = std::weak_ptr<DockCacheWarmer *>(m_self), bundleIDOf = std::move(bundleIDOf)](qint64 pid) {
            const auto self = weak.lock();
            // Both tests matter: the lock fails once the handle is freed, and the pointer inside
            // is null once destruction has begun.
            if (!self || !*self || pid <= 0 || !bundleIDOf)
                return;
            if (const std::optional<QString> bundleID = bundleIDOf(pid); bundleID && !bundleID->isEmpty())
                (*self)->appActivated(*bundleID);
        });
}

void DockCacheWarmer::stopObserving()
{
    m_observation.reset();
    if (m_pending) {
        m_pending->cancel();
        m_pending.reset();
    }
}

void DockCacheWarmer::appActivated(const QString &bundleID)
{
    // Only the latest activation counts. This comes before the exclusion test, so switching to the
    // excluded application also drops the check waiting for the previous one. A warm-up already
    // running is not stopped.
    if (m_pending) {
        m_pending->cancel();
        m_pending.reset();
    }
    if (m_c.excludingBundleID && *m_c.excludingBundleID == bundleID)
        return;
    m_pending = m_c.scheduler.schedule(m_c.delay, [weak = std::weak_ptr<DockCacheWarmer *>(m_self), bundleID] {
        if (const auto self = weak.lock(); self && *self)
            (*self)->check(bundleID);
    });
}

void DockCacheWarmer::check(const QString &bundleID)
{
    // The scheduled call has fired, so its handle is dropped and a later activation has nothing
    // old to cancel.
    m_pending.reset();
    // Tested first, so persisted thumbnails are not forgotten during a hold, even when the feature
    // is disabled.
    if (ask(m_c.isHeld))
        return;
    if (!ask(m_c.isEnabled)) {
        m_c.capturer.forgetPersistedThumbnails();
        return;
    }
    if (ask(m_c.hasAccessibility) && ask(m_c.hasScreenRecording))
        warm(bundleID);
}

void DockCacheWarmer::warm(const QString &bundleID)
{
    // Counts warm-ups begun, whether or not the listing succeeds.
    ++m_warmUps;
    // The run needs the capturer, which outlives the warmer in the
    // application; the weak handle stops a run whose warmer is gone.
    struct Run {
        std::weak_ptr<DockCacheWarmer *> warmer;
        std::vector<DockWindow> windows;
        std::size_t index = 0;
    };
    auto run = std::make_shared<Run>();
    run->warmer = m_self;
    WindowCapturing *capturer = &m_c.capturer;
    DockDeadline::run<std::vector<DockWindow>>(
        m_c.deadline, m_c.deadlineScheduler,
        [capturer, bundleID](std::function<void(std::vector<DockWindow>)> done) {
            capturer->windows(bundleID, std::move(done));
        },
        [run, capturer](std::optional<std::vector<DockWindow>> listed) {
            const auto self = run->warmer.lock();
            if (!listed || !self || !*self)
                return;
            DockCacheWarmer &warmer = **self;
            run->windows = warmer.m_c.policy.previews(*listed);
            // One capture at a time, each bounded; the image itself lands in the caches.
            auto next = std::make_shared<std::function<void()>>();
            *next = [run, capturer, next] {
                const auto alive = run->warmer.lock();
                if (!alive || !*alive) {
                    *next = nullptr;
                    return;
                }
                DockCacheWarmer &w = **alive;
                // Windows not on screen are passed over. With off, on, on, the captures are for
                // indexes 1 and 2, and index 3 ends the run.
                while (run->index < run->windows.size() && !run->windows[run->index].isOnScreen)
                    ++run->index;
                if (run->index >= run->windows.size()) {
                    *next = nullptr; // ends the self-reference
                    return;
                }
                // The index moves on before the capture, so a window that yields no image is not
                // tried again in this run.
                const DockWindow window = run->windows[run->index++];
                const int maxPixel = w.m_c.thumbnailMaxPixel;
                DockDeadline::run<WindowCapturing::Thumbnail>(
                    w.m_c.deadline, w.m_c.deadlineScheduler,
                    [capturer, window, maxPixel](std::function<void(WindowCapturing::Thumbnail)> done) {
                        capturer->thumbnail(window, maxPixel, std::move(done));
                    },
                    [next](std::optional<WindowCapturing::Thumbnail>) {
                        // The result is ignored, so a failed capture still leads to the next
                        // window. The function is empty once the run has ended.
                        if (*next)
                            (*next)();
                    });
            };
            (*next)();
        });
}

} // namespace ferrick::dock
