/*
 * Runs the window switcher from key press to raised window. The tap's callback maps each key event
 * and feeds it to the shared engine, which answers whether to swallow it and queues the resulting
 * effects; on the main thread apply() carries them out on the model, the panel and the thumbnails,
 * then publishes a report. While an opening lasts, a ticker feeds time and polled modifiers into
 * the same engine. Late callbacks are held off by m_alive, and images from an earlier opening by
 * two counters.
 */
#include "FerrickDock/WindowSwitcherController.h"

#include "FerrickDock/DockWindow.h"
#include "FerrickDock/SwitcherOrder.h"
#include "FerrickDock/SwitcherTapMapping.h"
#include "FerrickDock/SwitcherWindowListing.h"
#include "FerrickDock/WindowCapturing.h"
#include "Platform/DefaultsStore.h"

#include <cmath>
#include <unordered_set>

namespace ferrick::dock {

SwitcherEngine::SwitcherEngine(std::function<bool()> isSuppressed)
    : m_isSuppressed(std::move(isSuppressed))
{
}

void SwitcherEngine::setDeliver(Deliver deliver)
{
    // Waits for a handle() in progress, so once this returns the previous function receives no
    // further effects.
    std::lock_guard guard(m_lock);
    m_deliver = std::move(deliver);
}

bool SwitcherEngine::handle(const SwitcherEvent &event, double time)
{
    // Held through the suppression check, the machine and the deliveries, so effects of two
    // threads cannot interleave. The mutex is recursive, so a callback may ask isActive() on the
    // same thread.
    std::lock_guard guard(m_lock);
    // Suppression only prevents an opening. While the machine is active its key-downs still pass,
    // and key-ups and modifier changes pass at any time.
    if (std::holds_alternative<SwitcherEvents::KeyDown>(event) && !m_machine.isActive() && m_isSuppressed
        && m_isSuppressed())
        return false;
    const SwitcherResponse response = m_machine.handle(event, time);
    for (const SwitcherEffect &effect : response.effects) {
        if (m_deliver)
            m_deliver(effect, time);
    }
    return response.swallow;
}

bool SwitcherEngine::isActive() const
{
    std::lock_guard guard(m_lock);
    return m_machine.isActive();
}

WindowSwitcherController::WindowSwitcherController(Collaborators collaborators)
    : m_c(std::move(collaborators))
    , m_engine(std::make_shared<SwitcherEngine>(m_c.isSuppressed))
{
    // Only a stored Bool counts: a missing value, or the text "false", leaves the switcher on.
    const QVariant stored = m_c.defaults.value(enabledKey);
    m_isEnabled = stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
    // Set directly so that report() is right before the first publication. No tap is installed
    // here; that waits for reconcile().
    m_report.enabled = m_isEnabled;
    // Effects come from the tap's thread inside the engine's lock; they are
    // only queued there and carried out on the main thread.
    std::weak_ptr<int> alive = m_alive;
    platform::MainQueue *queue = &m_c.queue;
    m_engine->setDeliver([alive, queue, this](const SwitcherEffect &effect, double time) {
        queue->post([alive, this, effect, time] {
            // Checked on the main thread, when the effect runs: one that was queued before the
            // controller's destruction finds the pointer expired and does nothing.
            if (alive.lock())
                apply(effect, time);
        });
    });
}

WindowSwitcherController::~WindowSwitcherController()
{
    // The tap goes first so that it brings no new events. Its callback shares ownership of the
    // engine, which may therefore outlive the controller, so the delivery function that captured
    // this is removed as well.
    if (m_tap)
        m_tap->stop();
    m_engine->setDeliver({});
}

void WindowSwitcherController::setEnabled(bool on)
{
    m_isEnabled = on;
    m_c.defaults.setValue(enabledKey, on);
    reconcile();
}

void WindowSwitcherController::setModuleAllowed(bool allowed)
{
    m_isModuleAllowed = allowed;
    reconcile();
}

void WindowSwitcherController::reconcile()
{
    // A missing accessibility callback counts as no grant.
    const bool wanted = m_isEnabled && m_isModuleAllowed && m_c.hasAccessibility && m_c.hasAccessibility();
    if (wanted) {
        // A running tap is kept as it is. One that has ceased to run is stopped and destroyed
        // before its successor is made.
        if (!(m_tap && m_tap->isRunning())) {
            if (m_tap) {
                m_tap->stop();
                m_tap.reset();
            }
            std::unique_ptr<SwitchTapping> tap = m_c.makeTap ? m_c.makeTap() : nullptr;
            if (tap) {
                // The callback owns a share of the engine and does not capture this, so the tap's
                // thread stays out of the controller's members.
                std::shared_ptr<SwitcherEngine> engine = m_engine;
                const bool started = tap->start([engine](const platform::SwitchKeyTap::Event &event, double time) {
                    // Must come before isActive(), so that the answer carries the state after this
                    // event.
                    const bool swallow = engine->handle(SwitcherTapMapping::event(event), time);
                    return platform::SwitchKeyTap::Answer{swallow, engine->isActive()};
                });
                if (started) {
                    m_tap = std::move(tap);
                    setTapCause(TapCause::None);
                } else {
                    // The failure is read while the local tap still exists. m_tap stays empty, so
                    // the next reconcile() tries again.
                    setTapCause(tap->failure() == platform::SwitchTapFailure::ChordHeldElsewhere
                                    ? TapCause::ChordHeldElsewhere
                                    : TapCause::NotTrusted);
                }
            } else {
                setTapCause(TapCause::NotTrusted);
            }
        }
    } else {
        if (m_tap) {
            m_tap->stop();
            m_tap.reset();
            // With the tap gone no key release can arrive, so the machine is told of the
            // interruption. Stopping the tap first keeps key events from following this one.
            m_engine->handle(SwitcherEvents::TapDisabled{}, m_c.clock());
        }
        // Switched off on purpose is no failure; without the grant it is.
        setTapCause(m_isEnabled && m_isModuleAllowed ? TapCause::NotTrusted : TapCause::None);
    }
    publish();
}

void WindowSwitcherController::setTapCause(TapCause cause)
{
    if (cause == m_tapCause)
        return;
    m_tapCause = cause;
    tapCauseChanged.emit(cause);
}

void WindowSwitcherController::apply(const SwitcherEffect &effect, double eventTime)
{
    using namespace SwitcherEffects;
    if (const auto *opening = std::get_if<Open>(&effect)) {
        open(opening->steps, eventTime);
    } else if (const auto *moved = std::get_if<SelectionChanged>(&effect)) {
        m_model.selectedIndex = SwitcherSelection::index(moved->steps, int(m_model.windows.size()));
        m_model.changed.emit();
    } else if (const auto *commit = std::get_if<Commit>(&effect)) {
        // Hides the panel before the raise. The model's windows are left in place, because the
        // index below refers to them.
        finishRibbon();
        // Worked out from the commit's own steps, so it does not depend on an earlier selection
        // change. Without an index nothing is raised and no committed id is recorded.
        const auto index = SwitcherSelection::index(commit->steps, int(m_model.windows.size()));
        if (index) {
            const SwitcherWindow window = m_model.windows[std::size_t(*index)];
            m_committedWindowID = window.windowID;
            m_model.selectedIndex = index;
            m_model.changed.emit();
            if (m_c.raise)
                m_c.raise(window);
        }
    } else if (std::holds_alternative<ShowRibbon>(effect)) {
        // Must be set before startThumbnails(): storedThumbnail() may answer at once, and
        // keepThumbnail() drops images while this is false.
        m_ribbonShown = true;
        ++m_shownCount;
        // Seconds to whole milliseconds: a trigger at 10.0 and a clock at 10.1234 give 123. A
        // clock behind the trigger gives 0.
        const double ms = std::round((m_c.clock() - m_triggerTime) * 1000);
        m_triggerToVisibleMs = ms < 0 ? 0 : int(ms);
        std::optional<QRectF> anchor;
        // The first on-screen window in the arranged order supplies the anchor; with none on
        // screen the presenter gets no anchor.
        for (const SwitcherWindow &w : m_model.windows) {
            if (w.isOnScreen) {
                anchor = w.frame;
                break;
            }
        }
        if (m_c.presenter)
            m_c.presenter->show(m_model, anchor);
        startThumbnails(m_model.windows);
    } else {
        finishRibbon();
    }
    publish();
}

void WindowSwitcherController::open(int steps, double eventTime)
{
    // Ends whatever an earlier opening left behind: its ticker, its pending images and its panel.
    finishRibbon();
    ++m_openGeneration;
    // The event's own time rather than the current one, so the measured delay includes the wait in
    // the queue.
    m_triggerTime = eventTime;
    m_committedWindowID.reset();
    std::vector<SwitcherWindow> windows = m_c.source.windows();
    const std::vector<std::int32_t> order = m_c.activationOrder ? m_c.activationOrder() : std::vector<std::int32_t>{};
    m_model.windows = SwitcherOrder::arrange(std::move(windows), order);
    // Images are keyed by window id, so those of the last opening would otherwise show up again as
    // current.
    m_model.thumbnails.clear();
    m_model.selectedIndex = SwitcherSelection::index(steps, int(m_model.windows.size()));
    m_model.changed.emit();
    if (m_c.runsTicker)
        scheduleTick();
}

void WindowSwitcherController::scheduleTick()
{
    std::weak_ptr<int> alive = m_alive;
    m_ticker = platform::schedule(m_c.queue, tickSeconds, [alive, this] {
        if (alive.lock())
            tick();
    });
}

void WindowSwitcherController::tick()
{
    // Rescheduled first: the tick's effects are queued and may end the opening,
    // whose finishRibbon then cancels this next tick.
    scheduleTick();
    // The engine can already be closed while the effect that ends the ticker is still queued.
    if (!m_engine->isActive())
        return;
    const double now = m_c.clock();
    m_engine->handle(SwitcherEvents::Tick{}, now);
    // Reports the modifiers as they are now, even if the tap delivered no change. Without a
    // callback the machine is told that none are held.
    const SwitcherFlags flags = m_c.currentFlags ? m_c.currentFlags() : SwitcherFlags{};
    m_engine->handle(SwitcherEvents::FlagsPolled{flags}, now);
}

void WindowSwitcherController::finishRibbon()
{
    m_ticker.reset();
    // Requests still under way carry the old number, so keepThumbnail() drops their images.
    ++m_thumbnailRun;
    // A quick commit can come before the panel was ever shown; hide() is then not called.
    if (m_ribbonShown) {
        m_ribbonShown = false;
        if (m_c.presenter)
            m_c.presenter->hide();
    }
}

void WindowSwitcherController::startThumbnails(const std::vector<SwitcherWindow> &windows)
{
    // Without the screen recording grant not even stored images are used, and the items stay at
    // "fallback".
    if (!m_c.capturer || !m_c.hasScreenRecording || !m_c.hasScreenRecording())
        return;
    const std::uint64_t generation = m_openGeneration;
    const std::uint64_t run = m_thumbnailRun;
    std::vector<const SwitcherWindow *> live;
    std::unordered_set<std::uint32_t> liveIds;
    for (const SwitcherWindow &w : windows) {
        // Fresh captures go to the first 12 on-screen windows in the list. With 15 on screen, the
        // last three take the cached or stored path below, like windows that are off screen.
        if (live.size() >= std::size_t(liveThumbnailCount))
            break;
        if (w.isOnScreen) {
            live.push_back(&w);
            liveIds.insert(w.windowID);
        }
    }
    const auto request = [](const SwitcherWindow &w) {
        return DockWindow{w.windowID, w.ownerPID, w.bundleID.value_or(QString()), w.title, w.frame, true};
    };
    std::weak_ptr<int> alive = m_alive;
    for (const SwitcherWindow &w : windows) {
        if (liveIds.contains(w.windowID))
            continue;
        const DockWindow asked = request(w);
        if (auto image = m_c.capturer->cachedThumbnail(asked)) {
            m_model.thumbnails[w.windowID] = *image;
            continue;
        }
        // The id is captured by value because w refers to the model's list, which the next opening
        // replaces.
        m_c.capturer->storedThumbnail(asked, [alive, this, generation, run, id = w.windowID](
                                                 const WindowCapturing::Thumbnail &image) {
            if (alive.lock())
                keepThumbnail(generation, run, id, image);
        });
    }
    for (const SwitcherWindow *w : live) {
        m_c.capturer->thumbnail(request(*w), thumbnailMaxPixel,
                                [alive, this, generation, run, id = w->windowID](const WindowCapturing::Thumbnail &image) {
                                    if (alive.lock())
                                        keepThumbnail(generation, run, id, image);
                                });
    }
    // One signal covers all cache hits above; apply() publishes the report afterwards.
    m_model.changed.emit();
}

void WindowSwitcherController::keepThumbnail(std::uint64_t generation, std::uint64_t run, std::uint32_t windowID,
                                             const std::optional<QImage> &image)
{
    // A result of an earlier opening, or one arriving after the panel closed, is dropped.
    if (!image || !m_ribbonShown || generation != m_openGeneration || run != m_thumbnailRun)
        return;
    m_model.thumbnails[windowID] = *image;
    m_model.changed.emit();
    publish();
}

void WindowSwitcherController::publish()
{
    SwitcherReport report;
    report.enabled = m_isEnabled;
    report.tapInstalled = isTapInstalled();
    report.visible = m_ribbonShown;
    report.shownCount = m_shownCount;
    for (const SwitcherWindow &w : m_model.windows) {
        const bool hasImage = m_model.thumbnails.contains(w.windowID);
        report.items.push_back({w.windowID, w.ownerPID, w.displayTitle(),
                                hasImage ? (w.isOnScreen ? QStringLiteral("live") : QStringLiteral("cached"))
                                         : QStringLiteral("fallback"),
                                w.isOnScreen});
    }
    report.selectedIndex = m_model.selectedIndex;
    report.committedWindowID = m_committedWindowID;
    report.triggerToVisibleMs = m_triggerToVisibleMs;
    // m_report is replaced before the signal, so a listener that calls report() sees the new
    // state.
    if (report != m_report) {
        m_report = report;
        reportChanged.emit(m_report);
    }
    if (onReportChange)
        onReportChange(m_report);
}

} // namespace ferrick::dock
