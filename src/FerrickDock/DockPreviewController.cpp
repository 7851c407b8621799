/*
 * Turns hover reports into a published list of windows and their thumbnails. Changes of grants and
 * switches meet in reconcile(), which starts or stops the observer. A report waits out the delay
 * in observedHoverChanged(), then hoverChanged() asks for the windows, filters them through the
 * policy and hands them to captureNext(), which walks the list one capture at a time. Callbacks
 * reach the controller through a weak pointer to m_self, and those of a run compare its number
 * with m_generation before they touch the state.
 */
#include "FerrickDock/DockPreviewController.h"

#include "FerrickDock/WindowCapturing.h"
#include "Platform/DefaultsStore.h"

#include <cmath>

namespace ferrick::dock {

namespace {

/// Runs `fn` on the controller while it still exists.
template <typename Fn>
auto weakly(const std::shared_ptr<DockPreviewController *> &self, Fn fn)
{
    // The weak pointer covers a controller that is gone, the null check one whose destructor has
    // begun while m_self still exists.
    return [weak = std::weak_ptr<DockPreviewController *>(self), fn](auto &&...args) {
        if (const auto alive = weak.lock(); alive && *alive)
            fn(**alive, std::forward<decltype(args)>(args)...);
    };
}

void call(const std::function<void()> &fn)
{
    if (fn)
        fn();
}

} // namespace

// The observer does not start here; the first setGrants(), setEnabled() or setModuleAllowed()
// starts it through reconcile() if the conditions hold.
DockPreviewController::DockPreviewController(Collaborators c)
    : m_observer(c.observer)
    , m_capturer(c.capturer)
    , m_configuredPolicy(c.policy)
    , m_policy(c.policy)
    , m_thumbnailMaxPixel(c.thumbnailMaxPixel)
    , m_defaults(c.defaults)
    , m_scheduler(c.scheduler)
    , m_captureDeadlineScheduler(c.captureDeadlineScheduler)
    , m_captureTimeout(c.captureTimeout)
    , m_hasAccessibility(c.hasAccessibility)
    , m_hasScreenRecording(c.hasScreenRecording)
{
    // An explicit value wins over the stored one and is not written back.
    m_isEnabled = c.isEnabled ? *c.isEnabled : m_defaults.boolValue(enabledKey).value_or(false);
    // Stored in milliseconds: 250 gives 0.25 s, a negative number gives 0, and a missing or
    // non-finite one leaves the default of 0.5 s.
    if (const std::optional<double> ms = m_defaults.doubleValue(hoverDelayKey); ms && std::isfinite(*ms))
        m_hoverDelaySeconds = std::max(0.0, *ms) / 1000.0;
}

// Clears *m_self first, so that callbacks arriving from here on find no controller. An active
// observer is stopped through its reference and so must outlive this object.
DockPreviewController::~DockPreviewController()
{
    *m_self = nullptr;
    if (m_pendingShow)
        m_pendingShow->cancel();
    if (m_observerActive) {
        m_observer.stop();
        m_observer.onHoverChange = nullptr;
    }
}

void DockPreviewController::setGrants(bool accessibility, bool screenRecording)
{
    const bool changed = accessibility != m_hasAccessibility || screenRecording != m_hasScreenRecording;
    m_hasAccessibility = accessibility;
    m_hasScreenRecording = screenRecording;
    // Reconciling comes before the signal, so listeners find the observer already started or
    // stopped.
    reconcile();
    if (changed)
        settingsChanged.emit();
}

void DockPreviewController::setEnabled(bool enabled)
{
    const bool changed = enabled != m_isEnabled;
    m_isEnabled = enabled;
    // Written even when the value is unchanged, so a first setEnabled(false) already counts as a
    // stored preference.
    m_defaults.setValue(enabledKey, enabled);
    reconcile();
    if (changed)
        settingsChanged.emit();
}

void DockPreviewController::setHoverDelay(double seconds)
{
    const double clamped = std::isnan(seconds) || seconds < 0 ? 0.0 : seconds;
    m_hoverDelaySeconds = clamped;
    const double ms = clamped * 1000.0;
    // Whole milliseconds are stored as an integer (0.25 s as 250), others as a double (0.0005 s as
    // 0.5). The bound keeps the cast within qint64 and below 2^53, up to which a double holds
    // every integer exactly.
    if (std::isfinite(ms) && ms == std::floor(ms) && ms < 9e15)
        m_defaults.setValue(hoverDelayKey, qint64(ms));
    else
        m_defaults.setValue(hoverDelayKey, ms);
    settingsChanged.emit();
}

void DockPreviewController::setModuleAllowed(bool allowed)
{
    // The second half covers a repeated false after setEnabled(true) in between: the module flag
    // stays the same, but the switch still turns off.
    const bool changed = allowed != m_moduleAllowed || (!allowed && m_isEnabled);
    m_moduleAllowed = allowed;
    if (!allowed && m_isEnabled) {
        m_isEnabled = false;
        m_defaults.setValue(enabledKey, false);
    }
    reconcile();
    if (changed)
        settingsChanged.emit();
}

bool DockPreviewController::hasStoredPreference() const
{
    return m_defaults.contains(enabledKey);
}

void DockPreviewController::reconcile()
{
    // Screen recording is not required: without it hovers are still published, only with no
    // windows.
    const bool wanted = m_isEnabled && m_moduleAllowed && m_hasAccessibility;
    if (wanted && !m_observerActive) {
        // Set before start(), so that a hover reported while starting is not lost.
        m_observer.onHoverChange = weakly(m_self, [](DockPreviewController &self,
                                                     const std::optional<DockItemHover> &item) {
            self.observedHoverChanged(item);
        });
        m_observer.start();
        m_observerActive = true;
    } else if (!wanted && m_observerActive) {
        m_observer.stop();
        m_observer.onHoverChange = nullptr;
        m_observerActive = false;
        clearPreviewState();
    }
}

void DockPreviewController::clearPreviewState()
{
    m_hovered.reset();
    m_previews.clear();
    m_thumbnails.clear();
    m_unavailable.clear();
    notify();
}

void DockPreviewController::notify()
{
    call(onHoverChanged);
}

void DockPreviewController::observedHoverChanged(const std::optional<DockItemHover> &item)
{
    // Each report replaces the waiting one: a pointer that crosses three icons faster than the
    // delay starts a run for the last one only.
    if (m_pendingShow) {
        m_pendingShow->cancel();
        m_pendingShow.reset();
    }
    // While an item waits, the preview of the previous one stays as it is.
    if (item && m_hoverDelaySeconds > 0) {
        m_pendingShow = m_scheduler.schedule(m_hoverDelaySeconds, weakly(m_self, [item](DockPreviewController &self) {
                                                 self.m_pendingShow.reset();
                                                 self.hoverChanged(item);
                                             }));
        return;
    }
    hoverChanged(item);
}

void DockPreviewController::rehover(const DockItemHover &item, std::function<void()> finished)
{
    hoverChanged(item, std::move(finished));
}

void DockPreviewController::dismissHover()
{
    if (m_pendingShow) {
        m_pendingShow->cancel();
        m_pendingShow.reset();
    }
    // Makes a run in flight stop at its next callback; otherwise a late capture would add
    // thumbnails to the cleared state.
    ++m_generation;
    if (m_hovered)
        clearPreviewState();
}

void DockPreviewController::hoverChanged(const std::optional<DockItemHover> &item, std::function<void()> finished)
{
    // If run 5 is waiting when a new hover starts run 6, the callbacks of run 5 see 5 != 6, call
    // their own `finished` and leave the state alone.
    const std::uint64_t generation = ++m_generation;
    if (!item) {
        clearPreviewState();
        call(finished);
        return;
    }
    // The item is published with empty lists at once, before the windows are known.
    m_hovered = item;
    m_thumbnails.clear();
    m_unavailable.clear();
    m_previews.clear();
    notify();
    if (!m_hasScreenRecording) {
        call(finished);
        return;
    }
    const QString bundleID = item->bundleID;
    m_capturer.windows(bundleID, [alive = std::weak_ptr<DockPreviewController *>(m_self), generation, bundleID,
                                  finished](std::vector<DockWindow> windows) {
        const auto self = alive.lock();
        if (!self || !*self) {
            call(finished);
            return;
        }
        DockPreviewController &c = **self;
        // The checks on m_hovered catch a state that was cleared without a new generation, as when
        // reconcile() stops the observer.
        if (c.m_generation != generation || !c.m_hovered || c.m_hovered->bundleID != bundleID) {
            call(finished);
            return;
        }
        c.m_previews = c.m_policy.previews(windows);
        c.notify();
        // The run walks its own copy of the list, so replacing m_previews does not disturb its
        // indices.
        c.captureNext(generation, std::make_shared<const std::vector<DockWindow>>(c.m_previews), 0, finished);
    });
}

void DockPreviewController::captureNext(std::uint64_t generation,
                                        std::shared_ptr<const std::vector<DockWindow>> windows, std::size_t index,
                                        std::function<void()> finished)
{
    // Also the end of a run whose list is empty.
    if (index >= windows->size()) {
        call(finished);
        return;
    }
    const DockWindow window = (*windows)[index];
    WindowCapturing *capturer = &m_capturer;
    const int maxPixel = m_thumbnailMaxPixel;
    // A window that never answers holds up the run for m_captureTimeout at most; with 2 s, three
    // such windows take about 6 s.
    DockDeadline::run<WindowCapturing::Thumbnail>(
        m_captureTimeout, m_captureDeadlineScheduler,
        [alive = std::weak_ptr<DockPreviewController *>(m_self), capturer, window,
         maxPixel](std::function<void(WindowCapturing::Thumbnail)> done) {
            // The capturer goes with the controller's owner; ask only while it stands.
            if (const auto self = alive.lock(); self && *self)
                capturer->thumbnail(window, maxPixel, std::move(done));
        },
        [alive = std::weak_ptr<DockPreviewController *>(m_self), generation, windows, index, window,
         finished](std::optional<WindowCapturing::Thumbnail> result) {
            const auto self = alive.lock();
            if (!self || !*self) {
                call(finished);
                return;
            }
            DockPreviewController &c = **self;
            if (c.m_generation != generation) {
                call(finished);
                return;
            }
            // A passed deadline, an empty result and a null image all mark the window unavailable,
            // and the run goes on to the next.
            if (result && *result && !(*result)->isNull())
                c.m_thumbnails[window.windowID] = **result;
            else
                c.m_unavailable.insert(window.windowID);
            c.notify();
            c.captureNext(generation, windows, index + 1, finished);
        });
}

DockThumbnailState DockPreviewController::thumbnailState(std::uint32_t windowID) const
{
    if (const auto found = m_thumbnails.find(windowID); found != m_thumbnails.end())
        return {DockThumbnailState::Kind::image, found->second};
    if (m_unavailable.count(windowID))
        return {DockThumbnailState::Kind::unavailable, {}};
    // An id in neither container reads as loading, even one that is not among the previews.
    return {};
}

void DockPreviewController::setPhantomFilterSuppressed(bool suppressed)
{
    // Takes effect when the next window list arrives; previews already shown are not filtered
    // again. The configured policy is kept apart so that it can be restored.
    m_policy = suppressed ? DockPreviewPolicy{m_configuredPolicy.minSize, false} : m_configuredPolicy;
}

std::vector<QString> DockPreviewController::previewedWindowTitles() const
{
    std::vector<QString> titles;
    // A window without a title adds an empty string, so the indices match previews().
    for (const DockWindow &window : m_previews)
        titles.push_back(window.title.value_or(QString()));
    return titles;
}

} // namespace ferrick::dock
