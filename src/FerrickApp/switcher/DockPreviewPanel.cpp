/*
 * Keeps one floating window in step with the preview controller and follows the pointer to decide
 * when it hides or returns. `update()` reads the hovered item and its previews, then either places
 * and shows the window or hides it and, while the controller is active, arms the gate.
 * `cursorMoved()` reduces a pointer position to two booleans, and the gate's decision becomes a
 * delayed dismiss, its cancellation or a rehover. Delayed tasks and the mouse subscription reach
 * the panel through a weak pointer to `m_self`, so a late callback does nothing.
 */
#include "FerrickApp/switcher/DockPreviewPanel.h"

#include "FerrickApp/switcher/DockPreviewView.h"
#include "FerrickCore/FKWindowLevel.h"
#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/DSShadow.h"
#include "FerrickDock/DockPreviewController.h"
#include "FerrickDock/DockPreviewPolicy.h"
#include "FerrickHub/ThemeWindowAppearance.h"
#include "FerrickHub/WindowShape.h"
#include "Platform/GlobalEventMonitor.h"
#include "Platform/PanelWindow.h"
#include "Platform/ScreenService.h"

namespace ferrick::app {

namespace {

QRectF toQt(const core::Rect &r)
{
    return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height);
}

/// Minimum edges inside, maximum edges outside.
bool contains(const QRectF &r, const core::Point &p)
{
    // QRectF::contains also accepts points on the right and bottom edges. Here a rectangle from 0
    // to 100 holds 0 and 99.9 but not 100.
    return p.x >= r.left() && p.x < r.left() + r.width() && p.y >= r.top() && p.y < r.top() + r.height();
}

/// A panel that sits on every desktop, above other windows, never in task bars.
constexpr int stickyBehaviour = 337;

constexpr int margin = dock::DockPanelGeometry::shadowMargin;

/// The card's shadow: black at 0.35, blurred over 16 points, 4 down.
const design::DSShadowStyle cardShadow = design::DSShadowStyle::withDarkOpacity(0.35, 16, 4);

/// The card within the panel's window frame.
core::Rect cardIn(const core::Rect &frame)
{
    // Reverses the growth that `update()` applies: the frame starts one margin before the card and
    // is two margins wider and taller.
    return {{frame.origin.x + margin, frame.origin.y + margin},
            {frame.size.width - 2 * margin, frame.size.height - 2 * margin}};
}

} // namespace

DockPreviewPanel::DockPreviewPanel(dock::DockPreviewController &controller, Services services)
    : m_controller(controller)
    , m_services(std::move(services))
{
    // A placeholder size; `update()` sets the real frame before it orders the window front.
    m_panel = m_services.panels.create(core::Rect{{0, 0}, {320, 160}});
    m_panel->setAcceptsKeyboard(false);
    m_panel->setLevel(core::FKWindowLevel::dockPreview);
    m_panel->setCollectionBehavior(stickyBehaviour);
    m_panel->setIgnoresMouseEvents(false);
    m_panel->setTitle(QStringLiteral("Ondrel window previews"));
    // The card sits inside a clear margin where its shadow is drawn.
    auto *holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    // The view is a child of the holder, so Qt deletes it along with the holder and `m_view` only
    // borrows it.
    auto *view = new DockPreviewView(m_controller, m_services.raise, m_services.appIcon, holder);
    view->move(margin, margin);
    m_view = view;
    m_panel->setContentWidget(holder);
    if (m_services.accentStore) {
        if (m_services.systemAccent)
            new design::AccentHouse(holder, *m_services.accentStore, *m_services.systemAccent);
        else
            new design::AccentHouse(holder, *m_services.accentStore, {}, false);
        m_appearance = hub::ThemeWindowAppearance::bind(*m_panel, *m_services.accentStore);
    }
}

// The shared pointee is nulled before the monitor and tasks go, so a callback that still manages
// to lock it finds null and returns.
DockPreviewPanel::~DockPreviewPanel()
{
    *m_self = nullptr;
    stopMouseMonitor();
}

QRectF DockPreviewPanel::primaryInDesktop() const
{
    return toQt(m_services.screens.primaryQtGeometry());
}

std::optional<core::Rect> DockPreviewPanel::screenFor(const QRectF &anchor) const
{
    const QList<platform::ScreenInfo> screens = m_services.screens.screens();
    std::vector<QRectF> frames;
    frames.reserve(std::size_t(screens.size()));
    // The frames keep the order of `screens`, so the index found in one list is valid in the
    // other.
    for (const platform::ScreenInfo &screen : screens)
        frames.push_back(toQt(screen.frame));
    if (const std::optional<int> index = dock::DockPanelGeometry::displayOf(anchor, primaryInDesktop(), frames))
        return screens[*index].frame;
    // Reached when no display matches the anchor. The result is empty only without a main screen
    // too; `update()` then hides the window and the hot zone counts as missed.
    if (const std::optional<platform::ScreenInfo> main = m_services.screens.mainScreen())
        return main->frame;
    return std::nullopt;
}

void DockPreviewPanel::update()
{
    // Any update ends the reshow that `cursorMoved()` began, so a later return onto the icon may
    // ask again.
    m_reshowInFlight = false;
    const std::optional<dock::DockItemHover> &hovered = m_controller.hovered();
    if (hovered && !m_controller.previews().empty()) {
        const std::optional<core::Rect> screen = screenFor(hovered->anchorFrame);
        if (!screen) {
            m_panel->orderOut();
            return;
        }
        const QSizeF size = dock::DockPanelGeometry::panelSize(int(m_controller.previews().size()));
        const std::optional<core::Rect> avoid =
            m_services.activeSurfaceFrame ? m_services.activeSurfaceFrame() : std::nullopt;
        const QPointF origin = dock::DockPanelGeometry::panelOrigin(
            hovered->anchorFrame, size, toQt(*screen), primaryInDesktop(), gap,
            avoid ? std::optional<QRectF>(toQt(*avoid)) : std::nullopt);
        // `origin` and `size` describe the card, so the window grows around it. With a margin of
        // m, a 300 by 150 card at (100, 50) gets a frame at (100 - m, 50 - m), 300 + 2m wide.
        m_panel->setFrame(core::Rect{{origin.x() - margin, origin.y() - margin},
                                     {size.width() + 2 * margin, size.height() + 2 * margin}},
                          false);
        m_panel->setInputArea(QRect(margin, margin, int(size.width()), int(size.height())));
        m_view->resize(int(size.width()), int(size.height()));
        // Decided again on every show, so that a compositor started or stopped
        // meanwhile is followed. Without one the clear margin would show black
        // around the card: the window keeps only the card, drawn without its
        // shadow. With one, the shadow's colour follows the light or dark theme.
        // The cut follows the card's own outline, whatever the style's corners.
        if (hub::WindowShape::cutUnlessComposited(*m_view, m_services.hasCompositor,
                                                  m_view->cardOutline().translated(margin, margin)))
            m_view->setGraphicsEffect(nullptr);
        else
            design::DSShadow::apply(m_view, cardShadow);
        // Needed even after `resize()`, which changes nothing when the size is equal: going from
        // one program with two windows to another with two keeps the size but not the content.
        m_view->refresh();
        if (!m_panel->isVisible())
            m_panel->orderFrontRegardless();
        // Kept after the controller's own hover ends, so that a return onto the icon can be
        // recognised and replayed.
        m_lastHover = hovered;
        m_gate.shown();
        m_rearmTask.reset();
        m_pendingDismiss.reset();
        installMouseMonitor();
        return;
    }
    m_panel->orderOut();
    m_view->refresh();
    if (m_controller.isActive()) {
        // Hidden but still active: `m_lastHover` and the monitor stay until the expiry task
        // disarms the gate.
        m_gate.armed();
        installMouseMonitor();
        scheduleRearmExpiry();
    } else {
        m_gate.disabled();
        m_lastHover.reset();
        m_rearmTask.reset();
        stopMouseMonitor();
    }
}

void DockPreviewPanel::installMouseMonitor()
{
    // `update()` calls this on each show and each arming; a running subscription is kept.
    if (m_mouseMonitor.isActive())
        return;
    m_mouseMonitor = m_services.events.observeMouseMoved(
        [weak = std::weak_ptr<DockPreviewPanel *>(m_self)](const platform::GlobalMouseEvent &event) {
            if (const auto self = weak.lock(); self && *self)
                (*self)->cursorMoved(event.location);
        });
}

void DockPreviewPanel::stopMouseMonitor()
{
    // Both tasks go with the monitor, because the dismiss check relies on a pointer position that
    // moves no further once events stop.
    m_pendingDismiss.reset();
    m_rearmTask.reset();
    m_mouseMonitor.reset();
}

bool DockPreviewPanel::insideHotZone(const core::Point &location) const
{
    const std::optional<dock::DockItemHover> &hovered = m_controller.hovered();
    if (!hovered)
        return false;
    if (!screenFor(hovered->anchorFrame))
        return false;
    // The zone is built from the card, not the window frame, so the clear shadow margin does not
    // count as part of the panel.
    const QRectF zone =
        dock::DockPanelGeometry::hotZone(hovered->anchorFrame, toQt(cardIn(m_panel->frame())), primaryInDesktop());
    // One point of slack on each side: a zone from 100 to 200 accepts 99 up to, but not including,
    // 201.
    return contains(zone.adjusted(-1, -1, 1, 1), location);
}

void DockPreviewPanel::cursorMoved(const core::Point &location)
{
    // Stored on every move because the delayed dismiss reads the latest position when it runs.
    m_pointer = location;
    if (!m_controller.isActive())
        return;
    const bool inZone = insideHotZone(location);
    bool onArmedIcon = false;
    // Uses the remembered hover, since the controller may have none while the panel is hidden.
    if (m_lastHover)
        if (screenFor(m_lastHover->anchorFrame))
            onArmedIcon = contains(
                dock::DockPanelGeometry::iconRect(m_lastHover->anchorFrame, primaryInDesktop()).adjusted(-1, -1, 1, 1),
                location);
    switch (m_gate.moved(inZone, onArmedIcon)) {
    case dock::DockCursorGate::Decision::none:
    case dock::DockCursorGate::Decision::disarm:
        break;
    case dock::DockCursorGate::Decision::cancelDismiss:
        m_pendingDismiss.reset();
        break;
    case dock::DockCursorGate::Decision::scheduleDismiss:
        scheduleDismissIfStillOutside();
        break;
    case dock::DockCursorGate::Decision::reshow:
        if (m_lastHover && !m_reshowInFlight) {
            // Set before `rehover()`, so that an `update()` made during that call can clear it.
            // Until then further moves over the icon do not ask again.
            m_reshowInFlight = true;
            m_rearmTask.reset();
            m_controller.rehover(*m_lastHover);
        }
        break;
    }
}

void DockPreviewPanel::scheduleDismissIfStillOutside()
{
    // Further moves outside do not extend the wait: leaving at 0 s and moving again at 0.1 s still
    // runs the check at 0.12 s.
    if (m_pendingDismiss.isScheduled())
        return;
    m_pendingDismiss = platform::schedule(
        m_services.queue, dismissDebounce, [weak = std::weak_ptr<DockPreviewPanel *>(m_self)] {
            const auto self = weak.lock();
            if (!self || !*self)
                return;
            DockPreviewPanel &panel = **self;
            // Forget the handle without cancelling the task that is running.
            std::exchange(panel.m_pendingDismiss, platform::ScheduledTask());
            // The pointer may have returned, or the hover ended, during the wait, so both are
            // checked again.
            if (panel.m_pointer && !panel.insideHotZone(*panel.m_pointer) && panel.m_controller.hovered())
                panel.m_controller.dismissHover();
        });
}

void DockPreviewPanel::scheduleRearmExpiry()
{
    m_rearmTask = platform::schedule(m_services.queue, rearmWindow, [weak = std::weak_ptr<DockPreviewPanel *>(m_self)] {
        const auto self = weak.lock();
        if (!self || !*self)
            return;
        DockPreviewPanel &panel = **self;
        // Emptied first, since `stopMouseMonitor()` below resets the same handle.
        std::exchange(panel.m_rearmTask, platform::ScheduledTask());
        if (panel.m_gate.expire() == dock::DockCursorGate::Decision::disarm) {
            panel.m_lastHover.reset();
            panel.stopMouseMonitor();
        }
    });
}

} // namespace ferrick::app
