/*
 * Drives one panel window that is either a round orb or a tab on the screen's edge, and that opens
 * into a larger panel. Changes of state, form, anchor and screen lead to applyState, which
 * replaces a window of the wrong kind, builds the right one and fills it. Mouse events go from the
 * window to a drag controller, whose hooks report clicks and hand drags to the side-notch runtime.
 * Callbacks reach the surface through a weak pointer to m_self, which the destructor sets to null.
 * Objects that may still be on the call stack are parked in m_laterReleases instead of being
 * deleted at once.
 */
#include "FerrickHub/BubbleSurface.h"

#include "FerrickHub/BubbleGeometry.h"
#include "FerrickHub/BubbleGlance.h"
#include "FerrickHub/BubbleOrbView.h"
#include "FerrickHub/BubbleStripSettings.h"
#include "FerrickHub/BubbleTooltipPanel.h"
#include "FerrickHub/FullScreenVisibilitySettings.h"
#include "FerrickHub/HubView.h"
#include "FerrickHub/MountedScreenLocator.h"
#include "FerrickHub/SideNotchPointerWatch.h"
#include "FerrickHub/SideNotchView.h"
#include "FerrickHub/WindowShape.h"

#include "FerrickCore/AccessibilityDisplayReading.h"
#include "FerrickDesign/AccentStore.h"
#include "Platform/AccessibilityDisplayOptions.h"
#include "Platform/GlobalEventMonitor.h"
#include "Platform/Logger.h"
#include "Platform/x11/QtWindowAppearance.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace ferrick::hub {

using core::HubPresentationState;
using Phase = SideNotchModel::Phase;

namespace {

const platform::Logger &bubbleLog()
{
    static const platform::Logger log(QStringLiteral("app.ferrick.hub"), QStringLiteral("bubble"));
    return log;
}

// Stands in for both the screen's frame and its visible frame when the screen service reports no
// screen at all.
const core::Rect fallbackFrame{{0, 0}, {1440, 876}};
// The pause between two drag ticks, about 16.7 ms. Each tick measures the time that really passed,
// so a late timer does not slow the motion by itself.
constexpr double frameSeconds = 1.0 / 60;
constexpr double stripRefreshSeconds = 1.0;

/// The orb window's content: the orb (compact), the root view (expanded) and,
/// during a drag of the orb, the side-notch view; each fills the window. The
/// window's shape follows what shows, so no black corners appear where no
/// compositor draws the translucent window.
class OrbHost final : public QWidget
{
public:
    // With usesShapes false the host never touches the window's mask, and setShape only records
    // the shape.
    explicit OrbHost(bool usesShapes)
        : m_usesShapes(usesShapes)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

    enum class Shape { Round, Panel, Whole };
    void setShape(Shape shape)
    {
        m_shape = shape;
        updateShape();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Hidden children are resized too, so the orb and the hub view already fit when one
        // replaces the other.
        for (QObject *child : children())
            if (auto *widget = qobject_cast<QWidget *>(child))
                widget->setGeometry(rect());
        updateShape();
    }

private:
    void updateShape()
    {
        // While window() is the host itself it has not been placed in a panel yet, and there is
        // nothing to cut. The shape is kept in m_shape, and the next resize or setShape applies
        // it.
        if (!m_usesShapes || window() == this || width() <= 0 || height() <= 0)
            return;
        // An earlier mask stays on the window until it is cleared, and it would go on cutting off
        // what is drawn outside it.
        if (m_shape == Shape::Whole) {
            window()->clearMask();
            return;
        }
        const QRectF r(rect());
        // Half the shorter side makes a circle of a square window and a capsule of a wide one: 56
        // by 56 gives a radius of 28, 120 by 40 gives 20. The panel's 20 matches the bubble style
        // passed to the hub view.
        const double radius = m_shape == Shape::Round ? std::min(r.width(), r.height()) / 2 : 20;
        WindowShape::cutTo(*this, r, radius);
    }

    bool m_usesShapes;
    Shape m_shape = Shape::Round;
};

// Tries the given screen, then the main one, then the first in the list. The result is empty only
// when the service lists no screens.
std::optional<platform::ScreenInfo> chooseScreen(const platform::ScreenService &screens,
                                                 std::optional<platform::ScreenInfo> screen)
{
    if (screen)
        return screen;
    if (auto main = screens.mainScreen())
        return main;
    const auto all = screens.screens();
    return all.isEmpty() ? std::nullopt : std::optional(all.first());
}

} // namespace

// MARK: Life

BubbleSurface::BubbleSurface(HubPlatformServices services, std::optional<platform::ScreenInfo> screen,
                             const core::AccessibilityDisplayReading &reader)
    : MountableHubSurface(services, bubbleLog())
    , m_reader(reader)
    , m_self(std::make_shared<BubbleSurface *>(this))
{
    // A missing pointer service reads as the point (0, 0) and a missing button service as a button
    // that is up, so later calls need no null checks.
    pointerLocation = services.pointerLocation ? services.pointerLocation : [] { return core::Point{}; };
    isLeftButtonDown = services.isLeftButtonDown ? services.isLeftButtonDown : [] { return false; };
    // A steady clock never runs backwards, so the difference between two ticks of a drag cannot be
    // negative.
    mediaTime = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    // After the press that asked for it has been handled (a popup opened while
    // that press is delivered takes it for a click outside and closes), a
    // little below the pointer so that the release chooses nothing; in the
    // look of the window it belongs to.
    popUpMenu = [](QMenu &menu, QPoint at, QWidget *window) {
        QTimer::singleShot(0, &menu, [&menu, at, window = QPointer<QWidget>(window)] {
            platform::QtWindowAppearance::belongsTo(menu, window);
            menu.popup(at + QPoint(0, 4));
        });
    };

    // The display's number is kept beside its frames, because screenParametersChanged needs it to
    // find the same display again after the arrangement has changed.
    const std::optional<platform::ScreenInfo> chosen = chooseScreen(services.screens, screen);
    m_layout.anchor = BubbleAnchor::rightDefault();
    if (chosen) {
        m_displayID = chosen->displayNumber;
        m_layout.visibleFrame = chosen->visibleFrame();
        m_screenFrame = chosen->frame;
    } else {
        m_layout.visibleFrame = fallbackFrame;
        m_screenFrame = fallbackFrame;
    }
    // This callback and the next capture the surface directly, not through m_self, so their
    // subscriptions must not outlive it. They are held in members for that reason.
    m_screenParametersObserver = services.screens.observeScreenParametersChanged([this] { screenParametersChanged(); });
    if (services.accessibilityOptions)
        m_accessibilityObserver = services.accessibilityOptions->observeChanges([this] {
            // A hidden surface needs no update, as applyState reads the options afresh when it is
            // shown.
            if (m_state != HubPresentationState::Hidden)
                applyState();
        });
}

// Clearing the shared pointer comes first: a callback that fires during the teardown, or after it,
// then finds null and returns instead of using a half-destroyed surface.
BubbleSurface::~BubbleSurface()
{
    *m_self = nullptr;
    removeDismissDetection();
    m_tooltipModel.reset();
    m_tooltipPanel.reset();
    if (m_sideHost)
        m_sideHost->stop();
    m_dragController.reset();
    // Override cursors are stacked for the whole application, so one left pushed here would keep
    // the closed hand showing after the surface is gone.
    if (m_dragCursorPushed)
        QGuiApplication::restoreOverrideCursor();
    detachPanel();
    // The window goes before the side host, because its content view was built on the model that
    // the host's runtime owns.
    m_window.reset();
    m_sideHost.reset();
    // Comes last and empties the queue of windows, hosts and controllers that earlier calls of
    // hideWindow put off releasing.
    m_laterReleases.releaseNow();
}

core::HubSurfaceCapabilities BubbleSurface::capabilities() const
{
    using C = core::HubSurfaceCapabilities;
    return C::supportsExpansion | C::supportsLiveActivities;
}

// True only when the service is present and reports no compositor. Without the service a
// compositor is assumed and no masks are cut.
bool BubbleSurface::usesShapes() const
{
    return m_services.hasCompositor && !m_services.hasCompositor();
}

double BubbleSurface::reduceMotion() const
{
    return m_reader.reduceMotionEnabled();
}

// Wraps the main queue for the tooltip model and the side-notch runtime. The function it returns
// cancels the action: it shares ownership of the task and resets it. The queue is held by
// reference and must outlive every scheduled action.
BubbleSurface::Schedule BubbleSurface::scheduler()
{
    platform::MainQueue &queue = m_services.mainQueue;
    return [&queue](double seconds, std::function<void()> action) -> std::function<void()> {
        auto task = std::make_shared<platform::ScheduledTask>(platform::schedule(queue, seconds, std::move(action)));
        return [task] { task->reset(); };
    };
}

// MARK: Bounds

bool BubbleSurface::wantsOrbWindow() const
{
    // A glance borrows the orb window even in the edge form, unless the panel is open. EdgeNotch
    // with a glance gives true in Compact but false in Expanded, so opening the panel switches the
    // window back to the notch.
    return m_form == BubbleForm::Button || (m_state != HubPresentationState::Expanded && m_glance.has_value());
}

// Follows the window that would be built now, not the form that was chosen: with a glance set, an
// edge notch answers with the orb's frame.
core::Rect BubbleSurface::compactBounds() const
{
    if (!wantsOrbWindow())
        return sideNotchLayout().frame(SideNotchLayout::tabDepth, SideNotchLayout::tabLength);
    return m_layout.orbFrame();
}

core::Rect BubbleSurface::expandedBounds() const
{
    if (!wantsOrbWindow())
        return sideNotchLayout().frame(SideNotchLayout::panelDepth, SideNotchLayout::panelLength);
    return m_layout.panelFrame();
}

// The width depends on the text and on the accent's style, so the frame has to be computed again
// when either changes. No glance is measured as empty text.
core::Rect BubbleSurface::compactGlanceBounds() const
{
    return m_layout.glance(BubbleGlance::textWidth(m_glance.value_or(QString()), accentStore().appearance().style()));
}

// MARK: State machine

void BubbleSurface::setAnchor(const BubbleAnchor &anchor)
{
    // Returning on an equal anchor also stops a loop when an onAnchorDrop handler passes the
    // dropped anchor back to the surface.
    if (anchor == m_layout.anchor)
        return;
    m_layout.anchor = anchor;
    // While sideNotchDragFinished holds the suppress flag, the anchor is only stored. That method
    // applies anchor and form together afterwards.
    if (!m_suppressStateApply && m_state != HubPresentationState::Hidden)
        applyState();
}

// Changes the form without calling onFormChange. The strip menu and the end of a drag make that
// call themselves, so a form set by the owner is not echoed back to it.
void BubbleSurface::setForm(BubbleForm form)
{
    if (form == m_form)
        return;
    m_form = form;
    if (!m_suppressStateApply && m_state != HubPresentationState::Hidden)
        applyState();
}

// Runs on the way to Hidden and Compact and before the windows are released, and does nothing when
// no window exists.
void BubbleSurface::releaseKeyboard()
{
    if (!m_window)
        return;
    m_window->setAcceptsKeyboard(false);
    if (m_window->isKeyWindow())
        m_window->resignKeyWindow();
}

void BubbleSurface::applyState()
{
    if (m_closed)
        return;
    // Comes before the early return for a drag, so the tooltip model learns of a new state even
    // while the window is left alone.
    if (m_tooltipModel)
        m_tooltipModel->setState(m_state);
    // A state change that arrives during a drag is not lost: m_state already holds it, and
    // sideNotchDragFinished calls this method again at its end.
    if (m_sideHost && m_sideHost->runtime->model().phase() == Phase::Drag)
        return; // nothing changes under a running drag
    // The two kinds of window have different content and cannot be converted. When the kind built
    // differs from the kind wanted, for example because a resting notch has just received a
    // glance, the old window is taken down here and the calls below build the other.
    const BubbleForm wanted = wantsOrbWindow() ? BubbleForm::Button : BubbleForm::EdgeNotch;
    if (m_window && m_builtForm && *m_builtForm != wanted && m_state != HubPresentationState::Hidden)
        hideWindow();
    const bool animate = !reduceMotion();
    switch (m_state) {
    case HubPresentationState::Hidden:
        // Clearing both flags makes the next opening ask the provider for its content again
        // instead of assuming that it is still shown.
        m_isShowingExpandedPanel = false;
        m_expandedContentActive = false;
        releaseKeyboard();
        hideWindow();
        return;
    case HubPresentationState::Compact: {
        m_isShowingExpandedPanel = false;
        m_expandedContentActive = false;
        releaseKeyboard();
        // The edge form sets its own frames through the runtime, so it must not reach setFrame
        // below.
        if (!wantsOrbWindow()) {
            applySideNotchCompact();
            return;
        }
        ensureWindow();
        // A glance widens the orb's window to fit its text; without one the window is the plain
        // orb.
        const core::Rect frame = m_glance ? compactGlanceBounds() : compactBounds();
        m_window->setFrame(frame, animate);
        break;
    }
    case HubPresentationState::Expanded:
        if (!wantsOrbWindow()) {
            applySideNotchExpanded();
            return;
        }
        ensureWindow();
        m_window->setFrame(expandedBounds(), animate);
        // Provider content takes the place of the hub's own rendering. Until it is active, or when
        // no provider is set, the expanded window shows the latest hub content through
        // renderCurrentContent.
        if (m_expandedContentActive && m_provider) {
            renderExpandedPanel();
            return;
        }
        break;
    }
    renderCurrentContent();
}

// MARK: Orb window

void BubbleSurface::configurePanel(platform::PanelWindow &panel)
{
    attachPanel(panel);
    // The panel may deliver an event after the surface has gone, so each handler locks m_self and
    // checks the pointer inside it before use.
    std::weak_ptr<BubbleSurface *> weak = m_self;
    panel.onMouseEvent = [weak](platform::PanelMouseEventKind kind) {
        const auto self = weak.lock();
        if (self && *self)
            (*self)->handleWindowMouse(kind);
    };
}

void BubbleSurface::ensureWindow()
{
    // An existing window is only raised, whatever its kind. Calling this directly after a change
    // of form would keep the old kind; applyState removes it first.
    if (m_window) {
        m_window->orderFrontRegardless();
        return;
    }
    if (!wantsOrbWindow()) {
        ensureSideNotchWindow();
        return;
    }
    // Records the kind of window, not m_form: an edge notch with a glance is noted as Button here,
    // and applyState compares against that.
    m_builtForm = BubbleForm::Button;
    m_window = m_services.panels.create(compactBounds());
    platform::PanelWindow &panel = *m_window;
    configurePanel(panel);
    std::weak_ptr<BubbleSurface *> weak = m_self;
    panel.onHoverChanged = [weak](bool inside) {
        const auto self = weak.lock();
        if (self && *self)
            (*self)->hoverChanged(inside);
    };

    // The panel takes this host as its content, and both views are its children. m_orbHost,
    // m_hubView and m_orbView are therefore borrowed pointers, which hideWindow clears before the
    // window goes.
    auto *host = new OrbHost(usesShapes());
    host->resize(int(compactBounds().width()), int(compactBounds().height()));
    m_hubView = new HubView(host);
    m_orbView = new BubbleOrbView(host);
    m_orbView->setEdge(m_layout.anchor.edge());
    // A screen reader's Press opens the hub as a click on the orb does.
    m_orbView->onPress = [weak] {
        const auto self = weak.lock();
        if (self && *self && (*self)->onClick)
            (*self)->onClick();
    };
    addAccentHouse(host);
    panel.setContentWidget(host);
    m_orbHost = host;
    panel.orderFrontRegardless();

    installDismissDetection();
    m_dragController = makeDragController();

    // The model decides when a tooltip is due and the panel draws it; the two meet only in the
    // callbacks below. Both are built anew with each orb window, and the notch has neither.
    m_tooltipPanel = std::make_unique<BubbleTooltipPanel>(m_services.panels, accentStore(), m_services.systemAccent,
                                                           usesShapes());
    m_tooltipModel = std::make_unique<BubbleTooltipModel>(
        scheduler(),
        [weak] {
            const auto self = weak.lock();
            if (self && *self)
                (*self)->showTooltip();
        },
        [weak] {
            const auto self = weak.lock();
            if (self && *self)
                (*self)->hideTooltip();
        });
    // applyState reported the state before this model existed, so a new model has to be told here.
    m_tooltipModel->setState(m_state);
}

// The window's frame is read at the moment of showing, because the orb may have moved since the
// hover began.
void BubbleSurface::showTooltip()
{
    if (m_window && m_tooltipPanel)
        m_tooltipPanel->show(m_window->frame(), m_layout.visibleFrame, !m_reader.reduceMotionEnabled());
}

void BubbleSurface::hideTooltip()
{
    if (m_tooltipPanel)
        m_tooltipPanel->hide(!m_reader.reduceMotionEnabled());
}

void BubbleSurface::releaseWindowLater(std::unique_ptr<platform::PanelWindow> window)
{
    if (!window)
        return;
    // Taken off the screen at once, so that it is not seen beside its replacement while it waits
    // to be released.
    window->orderOut();
    window->onMouseEvent = nullptr;
    window->onHoverChanged = nullptr;
    window->onCancel = nullptr;
    // Released once the current event has been delivered: the window may be
    // inside one of its own handlers (a drag that ends in another form).
    m_laterReleases.add(std::shared_ptr<platform::PanelWindow>(std::move(window)));
}

// The keyboard goes back first, because hideWindow gives m_window away and releaseKeyboard needs
// it.
void BubbleSurface::releaseWindows()
{
    releaseKeyboard();
    hideWindow();
}

// Takes the whole window down instead of hiding it: the tooltip, drag controller, side host and
// views go too, and ensureWindow starts from nothing next time. State, form, anchor and glance are
// kept, so the rebuilt window looks the same.
void BubbleSurface::hideWindow()
{
    if (m_tooltipPanel)
        m_tooltipPanel->hide(false);
    m_tooltipPanel.reset();
    m_tooltipModel.reset();
    removeDismissDetection();
    // Has to run while m_sideHost still exists, so that its runtime hears that the drag is over.
    // It also takes back the closed-hand cursor.
    dragEnded();
    // The controller may be inside its own handler (a release that ended the
    // drag in another form): released once that has returned.
    if (m_dragController)
        m_laterReleases.add(std::shared_ptr<BubbleDragController>(std::move(m_dragController)));
    // The host lives on until its delayed release, so its timers and watches are stopped now and
    // not left to its destructor.
    if (m_sideHost) {
        m_sideHost->stop();
        // The runtime may be on the stack (its drag just finished): release it later.
        m_laterReleases.add(std::shared_ptr<SideNotchHost>(std::move(m_sideHost)));
    }
    m_builtForm.reset();
    // The expanded content lived in the window that goes: a window built for
    // the expanded state after a change of form must get it anew.
    m_isShowingExpandedPanel = false;
    detachPanel();
    m_orbHost = nullptr;
    m_hubView = nullptr;
    m_orbView = nullptr;
    releaseWindowLater(std::move(m_window));
}

// Fills the orb window from the current state. The notch window has no hub view, so the call does
// nothing there.
void BubbleSurface::renderCurrentContent()
{
    if (!m_hubView)
        return;
    HubViewModel model;
    // Only the last entry of the content map is shown; earlier ones wait until it is removed.
    const QList<core::HubContent> all = m_contentMap.contents();
    if (!all.isEmpty())
        model.content = all.last();
    model.state = m_state;
    if (m_state == HubPresentationState::Compact)
        model.glance = m_glance;
    model.isHovering = m_isHovering;
    model.surfaceStyle = HubViewSurfaceStyle{HubViewSurfaceStyle::Bubble{20}};
    model.reduceMotion = m_reader.reduceMotionEnabled();
    model.reduceTransparency = m_reader.reduceTransparencyEnabled();
    // Drops a panel left from the provider, which would otherwise stay in the hub view beside the
    // new model.
    m_hubView->setExpandedContent(nullptr);
    m_hubView->setModel(model);
    // Anything but Expanded counts as compact, and exactly one of the two views is visible. A
    // glance goes to the orb in that case and is withheld from it while the panel is open.
    const bool compact = m_state != HubPresentationState::Expanded;
    m_hubView->setVisible(!compact);
    m_orbView->setVisible(compact);
    m_orbView->setHovering(m_isHovering);
    m_orbView->setEdge(m_layout.anchor.edge());
    m_orbView->setReduceMotion(m_reader.reduceMotionEnabled());
    m_orbView->setGlance(compact ? m_glance : std::nullopt);
    // The cast holds because ensureWindow sets m_orbHost together with m_hubView, to an OrbHost,
    // and hideWindow clears both.
    static_cast<OrbHost *>(m_orbHost)->setShape(compact ? OrbHost::Shape::Round : OrbHost::Shape::Panel);
}

void BubbleSurface::renderExpandedPanel()
{
    // The provider is asked once per opening. Later calls of applyState, after a screen or
    // accessibility change, keep the content already shown until compacting, hiding or a new
    // window clears the flag.
    if (!m_provider || m_isShowingExpandedPanel)
        return;
    if (m_hubView) {
        HubViewModel model;
        model.state = HubPresentationState::Expanded;
        model.surfaceStyle = HubViewSurfaceStyle{HubViewSurfaceStyle::Bubble{20}};
        model.reduceMotion = m_reader.reduceMotionEnabled();
        model.reduceTransparency = m_reader.reduceTransparencyEnabled();
        m_hubView->setExpandedContent(m_provider());
        m_hubView->setModel(model);
        m_hubView->setVisible(true);
        m_orbView->setVisible(false);
        static_cast<OrbHost *>(m_orbHost)->setShape(OrbHost::Shape::Panel);
    }
    expandedPanelShown();
}

// MARK: Screens

void BubbleSurface::refreshGeometry(const std::optional<platform::ScreenInfo> &screen)
{
    // m_displayID is left alone, so a layout on a substitute screen lasts only until the surface's
    // own display is listed again.
    const std::optional<platform::ScreenInfo> chosen = chooseScreen(m_services.screens, screen);
    m_layout.visibleFrame = chosen ? chosen->visibleFrame() : fallbackFrame;
    m_screenFrame = chosen ? chosen->frame : fallbackFrame;
    if (m_state != HubPresentationState::Hidden)
        applyState();
}

void BubbleSurface::screenParametersChanged()
{
    std::optional<platform::ScreenInfo> screen;
    if (m_displayID)
        screen = MountedScreenLocator::screen(m_displayID, m_services.screens.screens());
    // A surface whose display is gone lays out on the main display until it returns.
    refreshGeometry(screen);
}

// MARK: Input

void BubbleSurface::hoverChanged(bool hovering)
{
    // The flag is stored in every state, because the next renderCurrentContent passes it on. The
    // orb itself is told at once only while it shows, and the tooltip model hears repeated reports
    // too.
    const bool changed = hovering != m_isHovering;
    m_isHovering = hovering;
    if (changed && m_state == HubPresentationState::Compact && m_orbView)
        m_orbView->setHovering(hovering);
    if (m_tooltipModel)
        m_tooltipModel->hoverChanged(hovering);
}

void BubbleSurface::handleWindowMouse(platform::PanelMouseEventKind kind)
{
    using Kind = platform::PanelMouseEventKind;
    if (kind == Kind::RightDown) {
        // isNotch separates a real edge notch from the temporary host that draws a drag of the
        // orb. The notch offers its menu only at rest or with its strip open; in the other phases
        // the press is swallowed.
        if (m_sideHost && m_sideHost->isNotch) {
            const Phase phase = m_sideHost->runtime->model().phase();
            if (phase == Phase::Rest || phase == Phase::Strip)
                showStripMenu();
            return;
        }
        // The orb offers the status menu, for desktops without a tray.
        if (!m_isShowingExpandedPanel && onContextMenu) {
            const QPoint at = QCursor::pos();
            onContextMenu(at.x(), at.y(), m_window ? m_window->contentWidget() : nullptr);
        }
        return;
    }
    // While the provider's panel is open, presses in the window belong to its content and must not
    // start a drag or count as a click on the orb.
    if (m_isShowingExpandedPanel || !m_dragController)
        return;
    // The event carries only its kind, so the pointer's position is read here.
    m_dragController->handle(kind, pointerLocation());
}

// Builds the controller that tells clicks from drags, with hooks that look the surface up on each
// call. Once it is gone they return an empty rectangle or do nothing.
std::unique_ptr<BubbleDragController> BubbleSurface::makeDragController()
{
    std::weak_ptr<BubbleSurface *> weak = m_self;
    const auto alive = [weak]() -> BubbleSurface * {
        const auto self = weak.lock();
        return self ? *self : nullptr;
    };
    BubbleDragController::Hooks hooks;
    hooks.buttonFrame = [alive] {
        BubbleSurface *self = alive();
        return self && self->m_window ? self->m_window->frame() : core::Rect{};
    };
    hooks.visibleFrame = [alive] {
        BubbleSurface *self = alive();
        return self ? self->m_layout.visibleFrame : core::Rect{};
    };
    // The rectangle proposed by the controller is ignored. The side-notch runtime gets the pointer
    // and moves the window through its own setWindowFrame hook.
    hooks.moveButton = [alive](const core::Rect &) {
        BubbleSurface *self = alive();
        if (self && self->m_sideHost)
            self->m_sideHost->runtime->dragMoved(self->pointerLocation());
    };
    hooks.pressed = [alive] {
        if (BubbleSurface *self = alive())
            self->pointerPressed();
    };
    hooks.clicked = [alive] {
        BubbleSurface *self = alive();
        if (!self)
            return;
        // A notch can show several cells, so its runtime needs the pointer to tell which one was
        // clicked. The orb has a single target.
        if (self->m_sideHost && self->m_sideHost->isNotch)
            self->m_sideHost->runtime->clicked(self->pointerLocation());
        else if (self->onClick)
            self->onClick();
    };
    hooks.dragBegan = [alive] {
        BubbleSurface *self = alive();
        if (!self)
            return;
        if (self->m_tooltipModel)
            self->m_tooltipModel->dragBegan();
        self->sideNotchDragBegan();
        // The flag allows one push per drag. A second push would leave the closed hand in place
        // after the single restore in dragEnded.
        if (!self->m_dragCursorPushed) {
            QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
            self->m_dragCursorPushed = true;
        }
    };
    hooks.dragEnded = [alive] {
        if (BubbleSurface *self = alive())
            self->dragEnded();
    };
    return std::make_unique<BubbleDragController>(std::move(hooks));
}

// Reached both from the controller and from hideWindow, so it may run twice for one drag. The
// cursor flag makes the second restore do nothing.
void BubbleSurface::dragEnded()
{
    if (m_sideHost)
        m_sideHost->runtime->dragEnded(pointerLocation());
    if (m_dragCursorPushed) {
        QGuiApplication::restoreOverrideCursor();
        m_dragCursorPushed = false;
    }
}

// Ignored for the orb's temporary host, which follows the pointer through dragMoved instead.
void BubbleSurface::pointerMoved()
{
    if (m_sideHost && m_sideHost->isNotch)
        m_sideHost->runtime->pointerMoved(pointerLocation());
}

// MARK: The side notch

void BubbleSurface::SideNotchHost::stop()
{
    // Drops the subscriptions and timers held by the host and resets the flags that describe them.
    // The runtime, the view and a pending drop are untouched, so a stopped host can still be used
    // until it is released.
    phaseWatch = {};
    ticker.reset();
    stripTimer.reset();
    isRefreshingStrip = false;
    movePoll.reset();
    moveWait = {};
    isWaitingForMove = false;
    isPolling = false;
}

SideNotchView *BubbleSurface::sideNotchView() const
{
    return m_sideHost ? m_sideHost->view : nullptr;
}

// A press outside the cells, or on a cell when no onStripModule handler is set, acts like a click
// on the orb.
void BubbleSurface::pressRule(std::optional<StripModule> module)
{
    if (module && onStripModule)
        onStripModule(*module);
    else if (onClick)
        onClick();
}

// Builds the runtime and its hooks for both uses: the edge notch's permanent host (true) and the
// one that lives only while the orb is dragged (false). The caller stores the result in
// m_sideHost, and until then the window hooks do nothing.
std::unique_ptr<BubbleSurface::SideNotchHost> BubbleSurface::makeSideNotchHost(bool isNotch)
{
    std::weak_ptr<BubbleSurface *> weak = m_self;
    const auto alive = [weak]() -> BubbleSurface * {
        const auto self = weak.lock();
        return self ? *self : nullptr;
    };
    auto host = std::make_unique<SideNotchHost>();
    // Only the surface's current host moves its window: a finished drag's
    // host may still reframe after the window of the new form exists.
    const SideNotchHost *current = host.get();
    SideNotchRuntime::Hooks hooks;
    hooks.setWindowFrame = [alive, current](const core::Rect &rect) {
        BubbleSurface *self = alive();
        if (self && self->m_window && self->m_sideHost.get() == current)
            self->m_window->setFrame(rect, false);
    };
    hooks.setIgnoresMouse = [alive, current](bool ignores) {
        BubbleSurface *self = alive();
        if (self && self->m_window && self->m_sideHost.get() == current)
            self->m_window->setIgnoresMouseEvents(ignores);
    };
    hooks.openPanel = [alive](std::optional<StripModule> module) {
        if (BubbleSurface *self = alive())
            self->pressRule(module);
    };
    // The new form and anchor are only noted here, as acting on them at once could take the window
    // down in the middle of the runtime's work. sideNotchDragFinished reads both, so they have to
    // arrive before the finished hook.
    hooks.formChanged = [alive](BubbleForm form) {
        BubbleSurface *self = alive();
        if (self && self->m_sideHost)
            self->m_sideHost->pendingForm = form;
    };
    hooks.dropped = [alive](const BubbleAnchor &anchor) {
        BubbleSurface *self = alive();
        if (self && self->m_sideHost)
            self->m_sideHost->pendingAnchor = anchor;
    };
    hooks.haptic = [] {}; // no haptic engine on this platform
    hooks.finished = [alive] {
        if (BubbleSurface *self = alive())
            self->sideNotchDragFinished();
    };
    hooks.leftButtonIsDown = [alive] {
        BubbleSurface *self = alive();
        return self && self->isLeftButtonDown();
    };
    hooks.schedule = scheduler();
    // Cells are handed out on request, so a change of settings or of running modules reaches the
    // strip the next time the runtime asks.
    hooks.cells = [alive] {
        BubbleSurface *self = alive();
        return self ? self->currentStripCells() : std::vector<StripCell>{};
    };
    host->runtime = std::make_unique<SideNotchRuntime>(sideNotchLayout(), std::move(hooks));
    host->runtime->setReduceMotion(m_reader.reduceMotionEnabled());
    host->isNotch = isNotch;
    return host;
}

void BubbleSurface::ensureSideNotchWindow()
{
    if (m_window) {
        m_window->orderFrontRegardless();
        return;
    }
    const SideNotchLayout layout = sideNotchLayout();
    m_window = m_services.panels.create(layout.frame(SideNotchLayout::tabDepth, SideNotchLayout::tabLength));
    platform::PanelWindow &panel = *m_window;
    configurePanel(panel);
    // The side notch always shows over full-screen applications while a glance is set.
    if (m_glance)
        applyFullScreenRule(panel, FullScreenVisibilityPolicy::shownOverFullScreen);
    // The host is stored before the view is made, because the view is built on the runtime's model
    // and the handlers below look for m_sideHost.
    m_sideHost = makeSideNotchHost(true);
    auto *view = new SideNotchView(m_sideHost->runtime->model(), usesShapes());
    // A screen reader's press on a cell does what a click on it does.
    view->onPress = [weak = std::weak_ptr(m_self)](std::optional<StripModule> module) {
        const auto self = weak.lock();
        if (self && *self)
            (*self)->pressRule(module);
    };
    addAccentHouse(view);
    m_sideHost->view = view;
    panel.setContentWidget(view);
    // The poll stops while the panel is open or a drag runs, and starts again
    // when the notch is back at rest or in its strip.
    m_sideHost->phaseWatch = m_sideHost->runtime->model().changed.connect([weak = std::weak_ptr(m_self)] {
        const auto self = weak.lock();
        if (!self || !*self || !(*self)->m_sideHost)
            return;
        // A wait for the pointer to move is looked at again too: it ends
        // while the panel is open, and after it the poll starts at once.
        if (!(*self)->m_sideHost->isPolling || (*self)->m_sideHost->isWaitingForMove)
            (*self)->scheduleMovePoll();
        if (!(*self)->m_sideHost->isRefreshingStrip)
            (*self)->scheduleStripRefresh();
    });
    // Entering the window reports the pointer at once, whatever the poll's pace.
    panel.onHoverChanged = [weak = std::weak_ptr(m_self)](bool inside) {
        const auto self = weak.lock();
        if (!inside || !self || !*self || !(*self)->m_sideHost)
            return;
        (*self)->pollPointer();
        (*self)->scheduleMovePoll();
    };
    m_builtForm = BubbleForm::EdgeNotch;
    // Needs both m_window and m_sideHost in place, because the window hooks act only for the
    // surface's current host.
    m_sideHost->runtime->enterRest();
    panel.orderFrontRegardless();
    installDismissDetection();
    m_dragController = makeDragController();
    // Each of the two calls starts a chain that schedules its own next step. The phase watch above
    // starts them again after they have stopped.
    scheduleMovePoll();
    scheduleStripRefresh();
}

// Cancels the pending step and picks the next: nothing, a timer, or a wait for the first mouse
// move. At most one of the last two is active. `pointerStill` says that the poll before this found
// the pointer where it was.
void BubbleSurface::scheduleMovePoll(bool pointerStill)
{
    if (!m_sideHost)
        return;
    const SideNotchModel &model = m_sideHost->runtime->model();
    // No interval means that the current phase needs no polling. Otherwise the pace depends on the
    // last polled position and the tab's frame.
    const std::optional<double> interval =
        SideNotchPointerWatch::pollInterval(model.phase(), m_sideHost->lastPolled, model.tabFrame());
    m_sideHost->movePoll.reset();
    m_sideHost->moveWait = {};
    m_sideHost->isWaitingForMove = false;
    m_sideHost->isPolling = interval.has_value();
    if (!interval)
        return;
    // A pointer resting far from the tab is not polled: the first move
    // anywhere brings the poll back (so an idle desktop never wakes us).
    if (pointerStill && *interval >= SideNotchPointerWatch::farSeconds && m_services.globalEvents.isAvailable()) {
        // isPolling stays true during the wait, which is why the phase watch tests this flag as
        // well. Without global events this branch is not taken and the slow timer goes on.
        m_sideHost->isWaitingForMove = true;
        m_sideHost->moveWait = m_services.globalEvents.observeMouseMoved(
            [weak = std::weak_ptr(m_self)](const platform::GlobalMouseEvent &) {
                const auto self = weak.lock();
                if (!self || !*self || !(*self)->m_sideHost || !(*self)->m_sideHost->isWaitingForMove)
                    return;
                BubbleSurface &surface = **self;
                // Cleared before pollPointer while isPolling is still true, so a phase change
                // caused by the poll does not schedule through the phase watch as well. The call
                // below does it once.
                surface.m_sideHost->isWaitingForMove = false;
                surface.m_sideHost->moveWait = {};
                surface.pollPointer();
                surface.scheduleMovePoll();
            });
        return;
    }
    m_sideHost->movePoll = platform::schedule(m_services.mainQueue, *interval, [weak = std::weak_ptr(m_self)] {
        const auto self = weak.lock();
        if (!self || !*self || !(*self)->m_sideHost)
            return;
        BubbleSurface &surface = **self;
        surface.m_sideHost->isPolling = false;
        const bool moved = surface.pollPointer();
        // A poll that found no movement passes true, which lets a pointer resting far away switch
        // from the timer to the wait.
        surface.scheduleMovePoll(!moved);
    });
}

// Reports the pointer to the runtime only when it has moved since the last poll, and returns
// whether it did. The callers check m_sideHost, since it is used here without a test.
bool BubbleSurface::pollPointer()
{
    const core::Point at = pointerLocation();
    if (m_sideHost->lastPolled && *m_sideHost->lastPolled == at)
        return false;
    m_sideHost->lastPolled = at;
    m_sideHost->runtime->pointerMoved(at);
    return true;
}

// Refreshes the strip once a second while it is open. In other phases the timer is dropped, and
// the phase watch calls this again when the phase changes.
void BubbleSurface::scheduleStripRefresh()
{
    if (!m_sideHost)
        return;
    m_sideHost->isRefreshingStrip = m_sideHost->runtime->model().phase() == Phase::Strip;
    if (!m_sideHost->isRefreshingStrip) {
        m_sideHost->stripTimer.reset();
        return;
    }
    m_sideHost->stripTimer = platform::schedule(m_services.mainQueue, stripRefreshSeconds, [weak = std::weak_ptr(m_self)] {
        const auto self = weak.lock();
        if (!self || !*self || !(*self)->m_sideHost)
            return;
        BubbleSurface &surface = **self;
        surface.m_sideHost->isRefreshingStrip = false;
        SideNotchRuntime &runtime = *surface.m_sideHost->runtime;
        // Held while the strip's menu is open: the strip stays as it is under it.
        if (runtime.model().phase() == Phase::Strip && !runtime.isHeld()) {
            // The pointer is reported first, as this may close the strip; the phase is therefore
            // tested again before cells and readings are updated.
            runtime.pointerMoved(surface.pointerLocation());
            if (runtime.model().phase() == Phase::Strip) {
                runtime.cellsChanged();
                if (surface.stripSource.readings)
                    runtime.model().setReadings(surface.stripSource.readings());
            }
        }
        surface.scheduleStripRefresh();
    });
}

void BubbleSurface::applySideNotchCompact()
{
    m_isShowingExpandedPanel = false;
    m_expandedContentActive = false;
    releaseKeyboard();
    ensureSideNotchWindow();
    if (!m_sideHost)
        return;
    SideNotchRuntime &runtime = *m_sideHost->runtime;
    // The anchor, screen or motion setting may have changed since the runtime was built, so each
    // pass hands them over before the phase is looked at.
    runtime.setLayout(sideNotchLayout());
    runtime.setReduceMotion(m_reader.reduceMotionEnabled());
    // Closes an open panel and lets a resting notch enter rest again under the new layout. An open
    // strip is left as it is by this switch, so a repeated applyState does not shut it under the
    // pointer.
    switch (runtime.model().phase()) {
    case Phase::Panel:
        runtime.panelHidden();
        if (m_sideHost->view)
            m_sideHost->view->setPanelContent(nullptr);
        break;
    case Phase::Rest:
        runtime.enterRest();
        break;
    default:
        break;
    }
}

void BubbleSurface::applySideNotchExpanded()
{
    ensureSideNotchWindow();
    if (!m_sideHost)
        return;
    SideNotchRuntime &runtime = *m_sideHost->runtime;
    runtime.setLayout(sideNotchLayout());
    runtime.setReduceMotion(m_reader.reduceMotionEnabled());
    // Without active provider content the notch window exists but its panel stays closed. The last
    // test keeps a repeated call from asking the provider for a second view.
    if (m_expandedContentActive && m_provider && !m_isShowingExpandedPanel) {
        runtime.panelShown();
        if (m_sideHost->view)
            m_sideHost->view->setPanelContent(m_provider());
        expandedPanelShown();
    }
}

// Also pushes fresh readings into the model, so that the cells about to be shown do not start with
// old values. Without settings the mode is ActiveNow with nothing pinned, and without a source no
// module counts as running.
std::vector<StripCell> BubbleSurface::currentStripCells()
{
    if (m_sideHost && stripSource.readings)
        m_sideHost->runtime->model().setReadings(stripSource.readings());
    const StripMode mode = stripSettings ? stripSettings->mode() : StripMode::ActiveNow;
    const std::vector<StripModule> pinned = stripSettings ? stripSettings->pinned() : std::vector<StripModule>{};
    const std::set<StripModule> running = stripSource.running ? stripSource.running() : std::set<StripModule>{};
    return StripComposer::cells(mode, pinned, running, stripSource.isAvailable);
}

// Builds a new menu on each opening, so its check marks and enabled items reflect the settings at
// that moment.
void BubbleSurface::showStripMenu()
{
    if (!m_window)
        return;
    auto menu = std::make_unique<QMenu>();
    menu->setTitle(QStringLiteral("Strip"));
    const StripMode mode = stripSettings ? stripSettings->mode() : StripMode::ActiveNow;
    // The menu's actions hold the settings weakly. If the settings go while the menu is open,
    // choosing a mode or a module does nothing.
    const std::weak_ptr<BubbleStripSettings> settings = stripSettings;
    const auto addMode = [&](const QString &title, StripMode value) {
        QAction *action = menu->addAction(title);
        action->setCheckable(true);
        action->setChecked(mode == value);
        QObject::connect(action, &QAction::triggered, [settings, value] {
            if (const auto held = settings.lock())
                held->setMode(value);
        });
    };
    addMode(QStringLiteral("Active now"), StripMode::ActiveNow);
    addMode(QStringLiteral("Always these"), StripMode::AlwaysThese);
    menu->addSeparator();
    for (const StripModule module : StripComposer::canonicalOrder) {
        QAction *action = menu->addAction(StripComposer::word(module));
        action->setCheckable(true);
        const std::vector<StripModule> pinned = stripSettings ? stripSettings->pinned() : std::vector<StripModule>{};
        action->setChecked(std::find(pinned.begin(), pinned.end(), module) != pinned.end());
        // Pinned modules stay checked in the active mode, but they can be changed only under
        // \"Always these\", where the list decides the cells.
        action->setEnabled(stripSettings && mode == StripMode::AlwaysThese);
        QObject::connect(action, &QAction::triggered, [settings, module] {
            if (const auto held = settings.lock())
                held->toggle(module);
        });
    }
    menu->addSeparator();
    QAction *round = menu->addAction(QStringLiteral("Make it the round button"));
    std::weak_ptr<BubbleSurface *> weak = m_self;
    // The form is applied before onFormChange reports it, so the handler already sees a surface
    // with the round button.
    QObject::connect(round, &QAction::triggered, [weak] {
        const auto self = weak.lock();
        if (!self || !*self)
            return;
        (*self)->setForm(BubbleForm::Button);
        if ((*self)->onFormChange)
            (*self)->onFormChange(BubbleForm::Button);
    });
    // Without a tray the status menu's items follow: the same actions, which
    // its own handlers refresh when the strip's menu opens.
    if (QMenu *status = statusMenu ? statusMenu() : nullptr) {
        menu->addSeparator();
        // Adding actions to a second menu does not move their ownership, so they outlive this menu
        // and stay in the status menu.
        menu->addActions(status->actions());
        QObject::connect(menu.get(), &QMenu::aboutToShow, status, &QMenu::aboutToShow);
        QObject::connect(menu.get(), &QMenu::aboutToHide, status, &QMenu::aboutToHide);
    }
    // The strip stays open under its own menu: its leave and refresh timers
    // are held until the menu closes.
    QObject::connect(menu.get(), &QMenu::aboutToHide, [weak] {
        const auto self = weak.lock();
        if (self && *self && (*self)->m_sideHost)
            (*self)->m_sideHost->runtime->setHeld(false);
    });
    // The last pointer position goes in before the hold begins; from then on the refresh timer
    // passes on no moves until the menu closes.
    if (m_sideHost) {
        m_sideHost->runtime->pointerMoved(pointerLocation());
        m_sideHost->runtime->setHeld(true);
    }
    // The popup opens only after this method has returned, so the menu has to live in a member. It
    // stays there until the next opening replaces it.
    m_stripMenu = std::move(menu);
    popUpMenu(*m_stripMenu, QCursor::pos(), m_window->contentWidget());
}

void BubbleSurface::pointerPressed()
{
    // Kept so that a drag can start from the point of the press instead of from where the pointer
    // was when the drag was recognised.
    m_pressPointer = pointerLocation();
    if (m_tooltipModel)
        m_tooltipModel->pressed();
    if (m_sideHost)
        m_sideHost->runtime->buttonPressed();
}

void BubbleSurface::sideNotchDragBegan()
{
    if (!m_sideHost) {
        // The round button: a temporary host draws the drag inside the orb window.
        if (!m_window || !m_orbHost)
            return;
        // Stored in m_sideHost first, because the view needs the runtime's model. isNotch stays
        // false, which keeps the notch's clicks, pointer moves and menu away from this host.
        m_sideHost = makeSideNotchHost(false);
        auto *view = new SideNotchView(m_sideHost->runtime->model(), usesShapes(), m_orbHost);
        view->setGeometry(m_orbHost->rect());
        view->show();
        view->raise();
        m_orbView->hide();
        m_hubView->hide();
        m_sideHost->view = view;
        // The drag's view draws beyond the round orb, so the circular mask has to go while it
        // shows.
        static_cast<OrbHost *>(m_orbHost)->setShape(OrbHost::Shape::Whole);
    }
    SideNotchRuntime &runtime = *m_sideHost->runtime;
    runtime.setLayout(sideNotchLayout());
    runtime.setReduceMotion(m_reader.reduceMotionEnabled());
    // A press position of (0, 0) is taken as none recorded, and the current position is used in
    // its place.
    const core::Point pointer = m_pressPointer == core::Point{} ? pointerLocation() : m_pressPointer;
    runtime.dragBegan(m_sideHost->isNotch ? BubbleForm::EdgeNotch : BubbleForm::Button, pointer);
    // Does for the notch's window what Shape::Whole does for the orb's.
    if (m_sideHost->view && m_sideHost->isNotch)
        m_sideHost->view->window()->clearMask();
    startSideNotchTicker();
}

void BubbleSurface::startSideNotchTicker()
{
    if (!m_sideHost)
        return;
    m_sideHost->ticker.reset();
    // Set when the drag starts, so that the first tick measures from now and not from an earlier
    // drag.
    m_sideHost->lastTick = mediaTime();
    scheduleTick();
}

void BubbleSurface::scheduleTick()
{
    SideNotchHost *host = m_sideHost.get();
    if (!host)
        return;
    // Each timer fires once and the tick asks for the next, so the chain ends with the drag's
    // session. The captured host pointer is compared with the current one before it is used, as
    // the host may have been released in between.
    host->ticker = platform::schedule(m_services.mainQueue, frameSeconds, [weak = std::weak_ptr(m_self), host] {
        const auto self = weak.lock();
        if (!self || !*self || (*self)->m_sideHost.get() != host)
            return; // the surface or its host went: the timer ends
        BubbleSurface &surface = **self;
        const double now = surface.mediaTime();
        // Limits the step after a stall: half a second without ticks moves the drag on by 0.1 s,
        // not by 0.5 s in one jump.
        const double dt = std::min(now - host->lastTick, 0.1);
        host->lastTick = now;
        host->runtime->tick(dt);
        // The tick may have ended the drag and handed the host over for release, so it is compared
        // again before hasSession is asked.
        if (surface.m_sideHost.get() == host && host->runtime->hasSession())
            surface.scheduleTick();
    });
}

void BubbleSurface::sideNotchDragFinished()
{
    if (!m_sideHost)
        return;
    // Copied out first, because the host leaves m_sideHost below and its pending values go with
    // it.
    const std::optional<BubbleAnchor> anchor = m_sideHost->pendingAnchor;
    const std::optional<BubbleForm> form = m_sideHost->pendingForm;
    m_sideHost->pendingAnchor.reset();
    m_sideHost->pendingForm.reset();
    if (!m_sideHost->isNotch) {
        // The round button's drag is over: the orb shows again.
        m_sideHost->stop();
        if (m_sideHost->view)
            m_sideHost->view->hide();
        // The view goes after the host, unless its window took it first.
        const QPointer<SideNotchView> view = m_sideHost->view;
        // A custom deleter fixes the order, host before view. The QPointer turns null if the
        // window has already deleted the view, which prevents a second deletion.
        m_laterReleases.add(std::shared_ptr<SideNotchHost>(m_sideHost.release(), [view](SideNotchHost *host) {
            delete host;
            if (view)
                view->deleteLater();
        }));
        if (m_orbView)
            m_orbView->show();
    }
    // Under this flag both setters only store their values. Otherwise a drop that changes anchor
    // and form would rebuild the window once for a mixture of new anchor and old form, then again
    // for the final one.
    m_suppressStateApply = true;
    if (anchor)
        setAnchor(*anchor);
    if (form)
        setForm(*form);
    m_suppressStateApply = false;
    // The handlers hear only of what this drag changed, and they run with the flag lifted, before
    // the window is updated.
    if (anchor && onAnchorDrop)
        onAnchorDrop(*anchor);
    if (form && onFormChange)
        onFormChange(*form);
    // Runs even when nothing was dropped, because it also picks up state changes that were held
    // back during the drag.
    applyState();
}

} // namespace ferrick::hub
