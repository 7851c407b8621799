/*
 * Runs the notch kind of hub surface: it picks a screen, computes the notch geometry and shows one
 * panel window whose frame and content follow the presentation state. State, screen and
 * accessibility changes meet in applyState(), which builds, moves, redraws or drops the window and
 * can be repeated in the same state. Pointer, scroll and drag events travel the other way, through
 * callbacks that reach the surface by a weak handle and end in the handlers the shell sets, such
 * as onClick. Geometry must be updated before applyState() runs, since the frames are read from
 * it.
 */
#include "FerrickHub/NotchSurface.h"

#include "FerrickHub/CompactDropOverlay.h"
#include "FerrickHub/FullScreenVisibilitySettings.h"
#include "FerrickHub/HubHoverOpenScheduling.h"
#include "FerrickHub/HubOpenSettings.h"
#include "FerrickHub/HubView.h"
#include "FerrickHub/LocalClickMonitor.h"
#include "FerrickHub/MountedScreenLocator.h"

#include "FerrickCore/AccessibilityDisplayReading.h"
#include "FerrickDesign/AccentStore.h"
#include "Platform/AccessibilityDisplayOptions.h"

#include <QCursor>
#include "Platform/LocalEventMonitor.h"
#include "Platform/Logger.h"
#include "Platform/MainQueue.h"

#include <algorithm>

namespace ferrick::hub {

using core::HubPresentationState;

namespace {

// The static lives until the program ends, which meets the base class's demand that the log
// outlive the surface.
const platform::Logger &focusLog()
{
    static const platform::Logger log(QStringLiteral("app.ferrick.hub"), QStringLiteral("focus"));
    return log;
}

} // namespace

NotchSurface::NotchSurface(HubPlatformServices services, std::optional<platform::ScreenInfo> screen,
                           HubHoverOpenScheduling &hoverOpenScheduler, const core::AccessibilityDisplayReading &reader)
    : MountableHubSurface(services, focusLog())
    , m_hoverOpenScheduler(hoverOpenScheduler)
    , m_reader(reader)
    , m_self(std::make_shared<NotchSurface *>(this))
    , m_openSettings(std::make_shared<HubOpenSettings>(services.defaults))
    , m_swipeSettings(std::make_shared<NotchSwipeGestureSettings>(services.defaults))
{
    // The screen is chosen in order: the one passed in, the main screen, the first in the list,
    // and last the fixed fallback geometry.
    if (!screen)
        screen = services.screens.mainScreen();
    if (!screen) {
        const auto all = services.screens.screens();
        if (!all.isEmpty())
            screen = all.first();
    }
    if (screen) {
        // Kept so that a later screen change finds the same display again. A refresh that has to
        // use another screen leaves this number alone, so the surface goes back to its display
        // when that returns.
        m_mountedDisplayID = screen->displayNumber;
        m_geometry = NotchGeometry::resolve(*screen);
    } else {
        m_geometry = NotchGeometry::fallback();
    }

    // Observers end with the surface (RAII), so their handlers never see it gone.
    m_screenParametersObserver =
        services.screens.observeScreenParametersChanged([this] { handleScreenParametersChanged(); });
    if (services.accessibilityOptions)
        m_accessibilityObserver =
            services.accessibilityOptions->observeChanges([this] { handleAccessibilityDisplayOptionsChanged(); });
}

// Clearing the shared handle first turns every callback still held elsewhere into a no-op. The
// overlay and the deferred releases go while the window still exists, and detachPanel() must run
// before the window is reset.
NotchSurface::~NotchSurface()
{
    *m_self = nullptr;
    // The scheduler is only referenced here, so a pending hover-open could otherwise stay queued
    // after the surface is gone.
    m_hoverOpenScheduler.cancel();
    removeDismissDetection();
    m_dropOverlay.reset();
    m_laterReleases.releaseNow();
    m_clickMonitor.reset();
    detachPanel();
    m_window.reset();
}

core::HubSurfaceCapabilities NotchSurface::capabilities() const
{
    using C = core::HubSurfaceCapabilities;
    return C::supportsExpansion | C::supportsHover | C::supportsLiveActivities;
}

// MARK: State machine

void NotchSurface::applyKeyboardRelease()
{
    // The first compact presentation gets here before ensureWindow() has made a window.
    if (!m_window)
        return;
    m_window->setAcceptsKeyboard(false);
    m_window->resignKeyWindow();
}

void NotchSurface::applyState()
{
    if (m_closed)
        return;
    // Read on each call, so a changed reduce-motion setting counts from the next frame change.
    const bool animate = !m_reader.reduceMotionEnabled();
    // A hover-open waits for a resting pointer over the compact notch only:
    // once the panel opened (a click, a swipe, a shortcut) or the surface
    // hid, its toggle would close or reopen the panel.
    if (m_state != HubPresentationState::Compact)
        m_hoverOpenScheduler.cancel();
    switch (m_state) {
    case HubPresentationState::Hidden:
        m_isShowingExpandedPanel = false;
        m_expandedContentActive = false;
        // Comes before hideWindow() because switching drops off needs the window.
        removeCompactDropOverlay();
        applyKeyboardRelease();
        hideWindow();
        break;
    case HubPresentationState::Compact: {
        // Clearing this lets the next expansion ask the provider for its content again;
        // renderExpandedPanel() returns early while it is set.
        m_isShowingExpandedPanel = false;
        m_expandedContentActive = false;
        applyKeyboardRelease();
        ensureWindow();
        // A glance that is set but empty still takes the larger frame: a 200 × 32 notch becomes
        // 360 × 58.
        const core::Rect frame = m_glance ? m_geometry.compactGlanceFrame() : m_geometry.frame;
        m_window->setFrame(frame, animate);
        renderCurrentContent();
        ensureCompactDropOverlay();
        break;
    }
    case HubPresentationState::Expanded:
        removeCompactDropOverlay();
        ensureWindow();
        m_window->setFrame(m_geometry.expandedFrame(), animate);
        // Without both the flag and a provider, the expanded frame shows the latest presented
        // content instead.
        if (m_expandedContentActive && m_provider)
            renderExpandedPanel();
        else
            renderCurrentContent();
        break;
    }
}

// MARK: Window

void NotchSurface::releaseWindows()
{
    removeCompactDropOverlay();
    applyKeyboardRelease();
    hideWindow();
}

// Builds the window once; later calls only bring it to the front, so its view, monitors and
// handlers are not set up twice.
void NotchSurface::ensureWindow()
{
    if (m_window) {
        m_window->orderFrontRegardless();
        return;
    }
    m_window = m_services.panels.create(m_geometry.frame);
    platform::PanelWindow &panel = *m_window;
    attachPanel(panel);
    // The handle fails in two ways, both giving null: the lock fails once the surface is gone, and
    // the pointer inside is null while the destructor runs.
    std::weak_ptr<NotchSurface *> weak = m_self;
    const auto alive = [weak]() -> NotchSurface * {
        const auto self = weak.lock();
        return self ? *self : nullptr;
    };

    auto *view = new HubView;
    view->resize(int(m_geometry.frame.width()), int(m_geometry.frame.height()));
    view->onHoverChanged = [alive](bool hovering) {
        if (NotchSurface *self = alive())
            self->hoverChanged(hovering);
    };
    addAccentHouse(view);
    panel.onScroll = [alive](const platform::ScrollSample &sample) {
        if (NotchSurface *self = alive())
            self->handleScrollSample(sample.deltaY, sample.isMomentumPhase, sample.isDirectionInvertedFromDevice);
    };
    panel.setContentWidget(view);
    m_hostingView = view;
    panel.orderFrontRegardless();

    installDismissDetection();
    m_clickMonitor = std::make_unique<LocalClickMonitor>(LocalEventMonitorDriver::live(m_services.localEvents));
    m_clickMonitor->install([alive](const platform::LocalMouseEvent &event) {
        NotchSurface *self = alive();
        // The monitor can report clicks in other windows, so the window number is compared. Clicks
        // in the open panel belong to its content and must not toggle it.
        if (!self || !self->m_window || event.window != self->m_window->windowId() || self->m_isShowingExpandedPanel)
            return;
        // Button 3 without a context-menu handler is treated like any other button and goes to
        // onClick.
        if (event.button == 3 && self->onContextMenu) {
            const QPoint global = QCursor::pos();
            self->onContextMenu(global.x(), global.y(), self->m_window->contentWidget());
        } else if (self->onClick) {
            self->onClick();
        }
    });
}

// Stops the click sources and undoes attachPanel() before the window goes. It also runs with no
// window, for instance when applyState() is repeated while hidden, hence the null checks.
void NotchSurface::hideWindow()
{
    removeDismissDetection();
    if (m_clickMonitor)
        m_clickMonitor->remove();
    m_clickMonitor.reset();
    detachPanel();
    if (m_window)
        m_window->orderOut();
    // Cleared with the window, so the render methods return early instead of using a view that has
    // gone.
    m_hostingView = nullptr;
    m_window.reset();
}

static HubViewModel makeModel(const NotchSurface &surface, const core::AccessibilityDisplayReading &reader)
{
    HubViewModel model;
    model.isHovering = surface.isHovering();
    model.surfaceStyle = HubViewSurfaceStyle{HubViewSurfaceStyle::Notch{}};
    model.reduceMotion = reader.reduceMotionEnabled();
    model.reduceTransparency = reader.reduceTransparencyEnabled();
    return model;
}

void NotchSurface::renderCurrentContent()
{
    if (!m_hostingView)
        return;
    HubViewModel model = makeModel(*this, m_reader);
    const QList<core::HubContent> all = m_contentMap.contents();
    // The most recent entry in the map's order is shown; with no content the model keeps its
    // default.
    if (!all.isEmpty())
        model.content = all.last();
    model.state = m_state;
    if (m_state == HubPresentationState::Compact)
        model.glance = m_glance;
    // Takes the provider's content out of the view, so calling this method while the expanded
    // panel shows would empty the panel.
    m_hostingView->setExpandedContent(nullptr);
    m_hostingView->setModel(model);
}

void NotchSurface::renderExpandedPanel()
{
    // A repeated applyState() must not call the provider again and replace the content the user is
    // working in. For that reason a new notch height reaches an open panel through
    // remountReserveIfExpanded().
    if (!m_provider || m_isShowingExpandedPanel)
        return;
    if (m_hostingView) {
        HubViewModel model = makeModel(*this, m_reader);
        model.state = HubPresentationState::Expanded;
        model.notchReserve = m_geometry.frame.height();
        m_hostingView->setExpandedContent(m_provider());
        m_hostingView->setModel(model);
    }
    expandedPanelShown();
}

void NotchSurface::remountReserveIfExpanded()
{
    if (!m_isShowingExpandedPanel || !m_hostingView)
        return;
    HubViewModel model = m_hostingView->model();
    model.notchReserve = m_geometry.frame.height();
    m_hostingView->setModel(model);
}

// MARK: Screens

void NotchSurface::handleScreenParametersChanged()
{
    // If the remembered display is missing, the flag lets the refresh use the main or first
    // screen.
    refreshGeometry(MountedScreenLocator::screen(m_mountedDisplayID, m_services.screens.screens()), true);
}

void NotchSurface::refreshGeometry(const std::optional<platform::ScreenInfo> &screen, bool orElseUseRealScreens)
{
    std::optional<platform::ScreenInfo> target = screen;
    if (!target && orElseUseRealScreens) {
        target = m_services.screens.mainScreen();
        if (!target) {
            const auto all = m_services.screens.screens();
            if (!all.isEmpty())
                target = all.first();
        }
    }
    m_geometry = target ? NotchGeometry::resolve(*target) : NotchGeometry::fallback();
    // Runs before applyState(), which moves the window but does not touch the model of a panel
    // already showing.
    remountReserveIfExpanded();
    // A hidden surface only stores the geometry and uses it when it next shows.
    if (m_state != HubPresentationState::Hidden)
        applyState();
}

void NotchSurface::refreshGeometry(const core::Rect &screenFrame, double safeAreaTop,
                                   const std::optional<core::Rect> &auxLeft, const std::optional<core::Rect> &auxRight)
{
    m_geometry = NotchGeometry::compute(screenFrame, safeAreaTop, auxLeft, auxRight);
    remountReserveIfExpanded();
    if (m_state != HubPresentationState::Hidden)
        applyState();
}

void NotchSurface::handleAccessibilityDisplayOptionsChanged()
{
    applyState();
}

// MARK: Input

void NotchSurface::hoverChanged(bool hovering)
{
    // Repeated reports of the same value must not restart the hover delay.
    if (hovering == m_isHovering)
        return;
    m_isHovering = hovering;
    // Redraws for the hover look in the compact state only, as this would remove the content of an
    // expanded panel.
    if (m_state == HubPresentationState::Compact)
        renderCurrentContent();
    if (m_state == HubPresentationState::Compact && m_openSettings->openMode() == HubOpenMode::Hover) {
        if (hovering) {
            std::weak_ptr<NotchSurface *> weak = m_self;
            // The task holds only the weak handle, so one that fires late does nothing once the
            // surface is gone.
            m_hoverOpenScheduler.schedule(m_openSettings->hoverDelay(), [weak] {
                const auto self = weak.lock();
                if (self && *self && (*self)->onHoverOpen)
                    (*self)->onHoverOpen();
            });
        } else {
            m_hoverOpenScheduler.cancel();
        }
        return;
    }
    // Reached when the surface is not compact or the mode is not hover; an opening scheduled
    // before such a change is dropped.
    m_hoverOpenScheduler.cancel();
}

void NotchSurface::handleScrollSample(double deltaY, bool isMomentumPhase, bool isDirectionInvertedFromDevice)
{
    if (!m_swipeSettings->isEnabled())
        return;
    // Read for each sample, so a changed setting applies in the middle of a swipe.
    m_swipeInterpreter.sensitivity = m_swipeSettings->sensitivity();
    const double physical = NotchSwipeGestureDirection::physicalDeltaY(deltaY, isDirectionInvertedFromDevice);
    // The interpreter gets the state with each sample, and a swipe it accepts takes the same route
    // as a click.
    if (m_swipeInterpreter.accumulate(physical, m_state, isMomentumPhase) && onClick)
        onClick();
}

// MARK: Drop overlay

void NotchSurface::ensureCompactDropOverlay()
{
    // Each compact applyState() comes through here, so an overlay already in place is kept along
    // with its timer.
    if (m_dropOverlay || !m_window || !m_window->contentWidget())
        return;
    m_dropOverlay = std::make_unique<CompactDropOverlay>(m_services.mainQueue);
    std::weak_ptr<NotchSurface *> weak = m_self;
    const auto alive = [weak]() -> NotchSurface * {
        const auto self = weak.lock();
        return self ? *self : nullptr;
    };
    m_dropOverlay->onHoverExpand = [alive] {
        NotchSurface *self = alive();
        if (self && self->onSpringLoadHoverExpand)
            self->onSpringLoadHoverExpand();
    };
    m_dropOverlay->onDrop = [alive](const QList<platform::DragItem> &items) {
        NotchSurface *self = alive();
        if (self && self->onSpringLoadDrop)
            self->onSpringLoadDrop(items);
    };
    // A removal asked for during a spring drop is skipped, so this tries again when the overlay
    // reports that it has concluded.
    m_dropOverlay->onConcluded = [alive] {
        if (NotchSurface *self = alive())
            self->removeCompactDropOverlay();
    };
    platform::PanelWindow &panel = *m_window;
    panel.setAcceptsDrops(true);
    // The drag handlers stay on the panel after the overlay is removed, so each looks the overlay
    // up anew; without one, entering and dropping are refused.
    panel.onDragEntered = [alive](const QStringList &formats) {
        NotchSurface *self = alive();
        return self && self->m_dropOverlay && self->m_dropOverlay->draggingEntered(formats);
    };
    panel.onDragExited = [alive] {
        NotchSurface *self = alive();
        if (self && self->m_dropOverlay)
            self->m_dropOverlay->draggingExited();
    };
    panel.onDragEnded = [alive] {
        NotchSurface *self = alive();
        if (self && self->m_dropOverlay)
            self->m_dropOverlay->draggingEnded();
    };
    panel.onDrop = [alive](const QList<platform::DragItem> &items) {
        NotchSurface *self = alive();
        return self && self->m_dropOverlay && self->m_dropOverlay->performDragOperation(items);
    };
}

void NotchSurface::removeCompactDropOverlay()
{
    // An overlay in the middle of a spring drop stays, even when the surface expands because of
    // that drop.
    if (!m_dropOverlay || m_dropOverlay->isHandlingSpringDrop())
        return;
    // The overlay lives on until the deferred release, and its timer could still ask for an
    // expansion in that time.
    m_dropOverlay->cancelSpringTimer();
    if (m_window)
        m_window->setAcceptsDrops(false);
    // Released after the current call stack unwinds: the overlay may be inside
    // one of its own handlers.
    m_laterReleases.add(std::shared_ptr<CompactDropOverlay>(std::move(m_dropOverlay)));
}

} // namespace ferrick::hub
