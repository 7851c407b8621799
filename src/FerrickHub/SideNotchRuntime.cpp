/*
 * Drives the side notch as a state machine: pointer, click, drag and timer calls come in, the
 * model's phase changes, and window frames, mouse pass-through and requests go out through the
 * hooks. Resting on the tab opens the strip and leaving the strip closes it, each after a timer.
 * The panel is merely asked for; the phase follows when the host calls panelShown. A drag owns a
 * session that tick advances until it settles, and then finishDrag hands anchor and form to the
 * host.
 */
#include "FerrickHub/SideNotchRuntime.h"

#include "FerrickHub/BubbleGeometry.h"

#include <cmath>

namespace ferrick::hub {

using Phase = SideNotchModel::Phase;

namespace {

bool containsGrown(const core::Rect &rect, core::Point point)
{
    // Grown by 1 point on every side, edges included.
    return point.x >= rect.minX() - 1 && point.x <= rect.maxX() + 1 && point.y >= rect.minY() - 1
        && point.y <= rect.maxY() + 1;
}

bool isFinite(core::Point point)
{
    return std::isfinite(point.x) && std::isfinite(point.y);
}

} // namespace

// `m_self` is a shared cell holding `this`; timers and finishDrag keep weak references to it to
// learn whether the runtime still exists. The constructor fills in the model's frames but calls no
// hook, so the window is not placed until a later reframe.
SideNotchRuntime::SideNotchRuntime(const SideNotchLayout &layout, Hooks hooks)
    : m_hooks(std::move(hooks))
    , m_layout(layout)
    , m_self(std::make_shared<SideNotchRuntime *>(this))
{
    refreshFrames();
}

// A timer action in progress keeps the cell alive, so the cell is set to null as well as released.
SideNotchRuntime::~SideNotchRuntime()
{
    *m_self = nullptr;
    cancelTimers();
}

void SideNotchRuntime::setLayout(const SideNotchLayout &layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    refreshFrames();
    // During a drag the window belongs to updateDragWindow, which uses the new layout at its next
    // step.
    if (!m_session)
        reframe();
}

void SideNotchRuntime::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    m_model.setReduceMotion(reduceMotion);
}

core::Rect SideNotchRuntime::tabRect() const
{
    return m_layout.frame(SideNotchLayout::tabDepth, SideNotchLayout::tabLength);
}

core::Rect SideNotchRuntime::stripRect(int cells) const
{
    if (cells <= 0)
        return tabRect();
    return m_layout.frame(SideNotchLayout::stripDepth, SideNotchLayout::stripLength(cells));
}

// The window is 12 points deeper than the strip on the inner side and 16 longer at each end: a
// strip of 44 x 272 gets a window of 56 x 304. On the right, x moves back by 12 so that the outer
// side stays on the screen edge.
core::Rect SideNotchRuntime::stripWindow() const
{
    const core::Rect strip = stripRect(int(m_model.cells().size()));
    const double x = m_layout.anchor.isLeft() ? strip.minX() : strip.minX() - 12;
    return {{x, strip.minY() - 16}, {strip.width() + 12, strip.height() + 32}};
}

void SideNotchRuntime::refreshFrames()
{
    m_model.setSide(m_layout.anchor.isLeft() ? SideNotchModel::Side::Left : SideNotchModel::Side::Right);
    m_model.setTabFrame(tabRect());
    m_model.setPanelFrame(m_layout.frame(SideNotchLayout::panelDepth, SideNotchLayout::panelLength));
    // In other phases the strip frame is left alone; hoverElapsed sets it just before the strip
    // opens.
    if (m_model.phase() == Phase::Strip)
        m_model.setStripFrame(stripRect(int(m_model.cells().size())));
}

// Chooses the window's rectangle by the current phase, so callers set the phase first. Rest and
// panel take the mouse over the whole window, while the strip decides by the pointer's position.
void SideNotchRuntime::reframe()
{
    const auto apply = [this](const core::Rect &r) {
        m_model.setWindowFrame(r);
        if (m_hooks.setWindowFrame)
            m_hooks.setWindowFrame(r);
    };
    switch (m_model.phase()) {
    case Phase::Rest:
        apply(tabRect());
        if (m_hooks.setIgnoresMouse)
            m_hooks.setIgnoresMouse(false);
        return;
    case Phase::Panel:
        apply(m_layout.frame(SideNotchLayout::panelDepth, SideNotchLayout::panelLength));
        if (m_hooks.setIgnoresMouse)
            m_hooks.setIgnoresMouse(false);
        return;
    case Phase::Strip:
        apply(stripWindow());
        updateIgnores();
        return;
    case Phase::Drag:
        return;
    }
}

void SideNotchRuntime::updateIgnores()
{
    // Without a known pointer the window keeps its present mouse setting.
    if (m_model.phase() != Phase::Strip || !m_lastPointer || !m_hooks.setIgnoresMouse)
        return;
    m_hooks.setIgnoresMouse(!containsGrown(m_model.stripFrame(), *m_lastPointer));
}

std::optional<int> SideNotchRuntime::cellIndex(core::Point point) const
{
    const int n = int(m_model.cells().size());
    if (n == 0)
        return std::nullopt;
    const int k = std::min(n, 5);
    // Cells lie 64 apart with cell 0 at the greatest y. For three cells the centres are at midY +
    // 71.5, + 7.5 and - 56.5, each reaching 32 both ways. On a shared border, such as + 39.5, the
    // lower index wins. Points beyond the outer cells give none.
    const double top = m_model.stripFrame().midY() + (43 + 64 * (k - 1)) / 2.0 - 14;
    for (int i = 0; i < n; ++i) {
        if (std::abs(point.y - (top - 64 * i)) <= 32)
            return i;
    }
    return std::nullopt;
}

// A non-empty result also serves as the sign that a timer is armed. Without a schedule hook it
// stays empty and the action does not run.
SideNotchRuntime::Cancel SideNotchRuntime::schedule(double seconds, void (SideNotchRuntime::*action)())
{
    if (!m_hooks.schedule)
        return {};
    return m_hooks.schedule(seconds, [weak = std::weak_ptr<SideNotchRuntime *>(m_self), action] {
        const auto self = weak.lock();
        if (self && *self)
            ((**self).*action)();
    });
}

void SideNotchRuntime::cancel(Cancel &timer)
{
    if (timer) {
        // Moved out and cleared before the call, so a nested cancel finds nothing to cancel a
        // second time.
        Cancel pending = std::move(timer);
        timer = nullptr;
        pending();
    }
}

void SideNotchRuntime::cancelTimers()
{
    cancel(m_cancelHover);
    cancel(m_cancelLeave);
    cancel(m_cancelShrink);
}

void SideNotchRuntime::pointerMoved(core::Point point)
{
    if (!isFinite(point))
        return;
    // Kept even in the panel and drag phases; later steps that get no position of their own use
    // it.
    m_lastPointer = point;
    switch (m_model.phase()) {
    case Phase::Drag:
    case Phase::Panel:
        return;
    case Phase::Strip: {
        const bool inside = containsGrown(m_model.stripFrame(), point);
        if (m_hooks.setIgnoresMouse)
            m_hooks.setIgnoresMouse(!inside);
        if (inside) {
            m_model.setHoveredCell(cellIndex(point));
            cancel(m_cancelLeave);
        } else {
            m_model.setHoveredCell(std::nullopt);
            // Further moves outside do not restart the timer, so the 0.3 s count from the first
            // one. Coming back inside cancels it.
            if (!m_cancelLeave && !m_held)
                m_cancelLeave = schedule(leaveSeconds, &SideNotchRuntime::leaveFired);
        }
        return;
    }
    case Phase::Rest: {
        const bool inside = containsGrown(tabRect(), point);
        m_model.setPointerOver(inside);
        // Likewise, moving about on the tab does not prolong the hover wait; leaving ends it, and
        // a pressed button keeps it from starting.
        if (!inside)
            cancel(m_cancelHover);
        else if (!m_cancelHover && !m_buttonDown)
            m_cancelHover = schedule(hoverSeconds, &SideNotchRuntime::hoverFired);
        return;
    }
    }
}

void SideNotchRuntime::hoverFired()
{
    // The timer is spent, so its handle is cleared first. If the strip does not open, for lack of
    // cells say, the next move on the tab can then arm a new one.
    m_cancelHover = nullptr;
    hoverElapsed();
}

void SideNotchRuntime::leaveFired()
{
    m_cancelLeave = nullptr;
    if (!m_held)
        closeStrip();
}

void SideNotchRuntime::shrinkFired()
{
    m_cancelShrink = nullptr;
    // The strip can reopen while this timer runs, since a hover takes 0.25 s and the shrink 0.35
    // s. The tab's frame must not be applied to it then.
    if (m_model.phase() == Phase::Rest)
        reframe();
}

void SideNotchRuntime::hoverElapsed()
{
    // Checked again because phase, button and pointer may have changed during the wait.
    if (m_model.phase() != Phase::Rest || m_buttonDown || !m_lastPointer || !containsGrown(tabRect(), *m_lastPointer))
        return;
    const std::vector<StripCell> cells = m_hooks.cells ? m_hooks.cells() : std::vector<StripCell>{};
    if (cells.empty())
        return;
    // Cells and strip frame go in before the phase, so a reader told of the strip finds both
    // ready. The reframe and cellIndex below depend on them too.
    m_model.setCells(cells);
    m_model.setStripFrame(stripRect(int(cells.size())));
    m_model.setPhase(Phase::Strip);
    reframe();
    m_model.setHoveredCell(cellIndex(*m_lastPointer));
}

void SideNotchRuntime::closeStrip()
{
    if (m_model.phase() != Phase::Strip)
        return;
    m_model.setPhase(Phase::Rest);
    m_model.setHoveredCell(std::nullopt);
    m_model.setPointerOver(false);
    cancelTimers();
    // The window is still as large as the strip, so it lets clicks through until the reframe to
    // the tab takes the mouse back.
    if (m_hooks.setIgnoresMouse)
        m_hooks.setIgnoresMouse(true);
    shrinkToTabSoon();
}

// The window keeps its larger size for a while, which leaves room to draw the way back to the tab.
// Under reduce motion the level jumps, so the frame changes at once.
void SideNotchRuntime::shrinkToTabSoon()
{
    cancel(m_cancelShrink);
    if (m_reduceMotion) {
        reframe();
        return;
    }
    m_cancelShrink = schedule(shrinkSeconds, &SideNotchRuntime::shrinkFired);
}

void SideNotchRuntime::cellsChanged()
{
    if (m_model.phase() != Phase::Strip)
        return;
    const std::vector<StripCell> cells = m_hooks.cells ? m_hooks.cells() : std::vector<StripCell>{};
    if (cells.empty()) {
        // A held strip keeps its previous cells when the new list is empty, and stays open.
        if (!m_held)
            closeStrip();
        return;
    }
    m_model.setCells(cells);
    m_model.setStripFrame(stripRect(int(cells.size())));
    reframe();
}

// Holding cancels a leave timer already running. On release the last pointer position is replayed
// through pointerMoved, so a pointer outside the strip starts a fresh 0.3 s wait.
void SideNotchRuntime::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    if (held) {
        cancel(m_cancelLeave);
        return;
    }
    // The menu closed: where is the pointer now?
    if (m_lastPointer)
        pointerMoved(*m_lastPointer);
}

void SideNotchRuntime::clicked(core::Point point)
{
    // Ends the block that buttonPressed put on hovering, whichever phase the click lands in.
    m_buttonDown = false;
    switch (m_model.phase()) {
    case Phase::Drag:
    case Phase::Panel:
        return;
    case Phase::Rest:
        if (containsGrown(tabRect(), point) && m_hooks.openPanel)
            m_hooks.openPanel(std::nullopt);
        return;
    case Phase::Strip:
        if (containsGrown(m_model.stripFrame(), point) && m_hooks.openPanel) {
            std::optional<StripModule> module;
            // A click on the strip that hits no cell still asks for the panel, with no module.
            if (const std::optional<int> index = cellIndex(point))
                module = m_model.cells()[std::size_t(*index)].module;
            m_hooks.openPanel(module);
        }
        return;
    }
}

// Timers go first, so that a pending shrink cannot act on the panel's window. The phase is set
// before reframe, which reads it.
void SideNotchRuntime::panelShown()
{
    cancelTimers();
    m_model.setPhase(Phase::Panel);
    m_model.setHoveredCell(std::nullopt);
    m_model.setPointerOver(false);
    refreshFrames();
    reframe();
}

void SideNotchRuntime::panelHidden()
{
    if (m_model.phase() != Phase::Panel)
        return;
    m_model.setPhase(Phase::Rest);
    shrinkToTabSoon();
    // A pending shrink means the window still has the panel's size, so clicks must pass through
    // it. After an immediate reframe the handle is empty and the tab keeps the mouse.
    if (m_cancelShrink && m_hooks.setIgnoresMouse)
        m_hooks.setIgnoresMouse(true);
}

void SideNotchRuntime::enterRest()
{
    refreshFrames();
    m_model.setPhase(Phase::Rest);
    reframe();
}

void SideNotchRuntime::buttonPressed()
{
    m_buttonDown = true;
    cancel(m_cancelHover);
}

// Depth is measured inward from the anchor's side of the display: with a right edge at 1920, a
// pointer at x 1900 is 20 deep.
double SideNotchRuntime::depthOf(core::Point pointer) const
{
    return m_layout.anchor.isLeft() ? pointer.x - m_layout.screenFrame.minX() : m_layout.screenFrame.maxX() - pointer.x;
}

void SideNotchRuntime::dragBegan(BubbleForm form, core::Point pointer)
{
    if (!isFinite(pointer))
        return;
    cancelTimers();
    m_buttonDown = true;
    m_lastPointer = pointer;
    m_model.setHoveredCell(std::nullopt);
    m_model.setPointerOver(false);
    const core::Rect &v = m_layout.visibleFrame;
    const double restCentreY = BubbleGeometry::compute(v, m_layout.anchor, {40, 40}, 16).midY();
    // A visible frame shorter than the travel collapses the range to its middle.
    m_session = TearOffSession::make(form, depthOf(pointer), pointer.y, restCentreY,
                                     TearOffSession::Range::make(v.minY() + 54, v.maxY() - 54),
                                     TearOffSession::Range::make(v.minY() + 36, v.maxY() - 36), m_reduceMotion);
    m_settling = false;
    // Forgetting the last frame makes the first updateDragWindow send one even if it equals that
    // of an earlier drag.
    m_lastDragFrame.reset();
    m_model.setPhase(Phase::Drag);
    m_model.setDrop(m_session->drop());
    // Gives updateDragWindow its starting state, since it reads the previous value of this flag.
    m_model.setFieldWindow(form == BubbleForm::EdgeNotch);
    if (m_hooks.setIgnoresMouse)
        m_hooks.setIgnoresMouse(false);
    updateDragWindow();
}

void SideNotchRuntime::dragMoved(core::Point pointer)
{
    // Once the button is released the session runs to its end by itself, and later moves are
    // ignored.
    if (!m_session || m_settling || !isFinite(pointer))
        return;
    m_lastPointer = pointer;
    m_session->pointerDepth = depthOf(pointer);
    m_session->pointerY = pointer.y;
    afterStep(m_session->retarget());
}

void SideNotchRuntime::afterStep(std::optional<TearOffEvent> event)
{
    if (event && m_hooks.haptic)
        m_hooks.haptic();
    m_model.setDrop(m_session ? std::optional(m_session->drop()) : std::nullopt);
    updateDragWindow();
}

void SideNotchRuntime::updateDragWindow()
{
    if (!m_session)
        return;
    const double d = m_session->depthS.value;
    const double y = m_session->yS.value;
    // The square's near side is at `d - 20`. The band is taken below 50 and kept until 70, so the
    // window does not flip back and forth at one limit. At a depth of 85 the value is 65: a band
    // stays a band and a square stays a square. An attached notch uses the band at any depth.
    const bool field = m_session->machine.form == BubbleForm::EdgeNotch || d - 20 < 50
        || (m_model.fieldWindow() && d - 20 < 70);
    m_model.setFieldWindow(field);
    const core::Rect &screen = m_layout.screenFrame;
    const core::Rect &visible = m_layout.visibleFrame;
    const bool left = m_layout.anchor.isLeft();
    core::Rect rect;
    if (field) {
        rect = {{left ? screen.minX() : screen.maxX() - 240, visible.minY()}, {240, visible.height()}};
    } else {
        const double centreX = left ? screen.minX() + d : screen.maxX() - d;
        rect = {{std::round(centreX - 20), std::round(y - 20)}, {40, 40}};
    }
    // The window hook is not called again for an unchanged rectangle, such as the band during most
    // moves along the edge.
    if (m_lastDragFrame && *m_lastDragFrame == rect)
        return;
    m_lastDragFrame = rect;
    m_model.setWindowFrame(rect);
    if (m_hooks.setWindowFrame)
        m_hooks.setWindowFrame(rect);
}

void SideNotchRuntime::tick(double dt)
{
    if (!m_session)
        return;
    if (!m_settling && m_hooks.leftButtonIsDown && !m_hooks.leftButtonIsDown() && m_lastPointer) {
        // The release was missed (it went to another window): end the drag here.
        dragEnded(*m_lastPointer);
        if (!m_session)
            return;
    }
    // The step is held between 0 and 0.1 s, so a stall of 2 s advances the springs by 0.1 s and a
    // negative step by nothing.
    afterStep(m_session->advance(std::min(std::max(dt, 0.0), 0.1)));
    if (m_settling && m_session && m_session->isSettled())
        finishDrag();
}

void SideNotchRuntime::dragEnded(core::Point pointer)
{
    if (!m_session || m_settling)
        return;
    // A release without a usable position falls back to the last known pointer.
    if (!isFinite(pointer))
        pointer = m_lastPointer.value_or(pointer);
    if (isFinite(pointer)) {
        m_session->pointerDepth = depthOf(pointer);
        m_session->pointerY = pointer.y;
    }
    // The session takes the final position into account before release() decides the outcome.
    m_session->retarget();
    const TearOffSession::Release release = m_session->release();
    if (release.reattached && m_hooks.haptic)
        m_hooks.haptic();
    m_settling = true;
    m_model.setDrop(m_session->drop());
    m_pendingRelease = release;
    // Reduce motion ends the drag here, as does docking as a button at a depth of 70 or more.
    // Otherwise tick finishes it once the springs have settled, and clicks pass through until
    // then.
    if (m_reduceMotion || (release.outcome == TearOffRelease::DockAsButton && release.depth - 20 >= 50)) {
        finishDrag();
        return;
    }
    if (m_hooks.setIgnoresMouse)
        m_hooks.setIgnoresMouse(true);
}

void SideNotchRuntime::finishDrag()
{
    if (!m_session)
        return;
    // The release's target is preferred to the springs' present values, which may still be on
    // their way when the drag ends at once.
    const double depth = m_pendingRelease ? m_pendingRelease->depth : m_session->depthS.value;
    const double y = m_pendingRelease ? m_pendingRelease->centreY : m_session->yS.value;
    const BubbleForm form = m_session->machine.form;
    const core::Rect &screen = m_layout.screenFrame;
    const core::Rect &visible = m_layout.visibleFrame;
    const double centreX = m_layout.anchor.isLeft() ? screen.minX() + depth : screen.maxX() - depth;
    // The side is chosen by the half of the visible frame in which the centre lands, so a drag can
    // move the notch to the other side.
    const BubbleEdge edge = centreX < visible.midX() ? BubbleEdge::Left : BubbleEdge::Right;
    const double lo = visible.minY() + 36;
    const double hi = visible.maxY() - 36;
    // With a visible frame from 0 to 1000 the range is 36 to 964, and y = 268 gives 232 / 928 =
    // 0.25. A range with no length gives the middle.
    const double fraction = hi - lo > 0 ? (y - lo) / (hi - lo) : 0.5;
    // Session and flags are cleared before the hooks run, so a hook that calls back in finds no
    // drag under way. What is needed later is already in locals.
    m_session.reset();
    m_pendingRelease.reset();
    m_lastDragFrame.reset();
    m_settling = false;
    m_buttonDown = false;
    m_model.setDrop(std::nullopt);
    m_model.setFieldWindow(false);
    m_model.setPhase(Phase::Rest);
    const BubbleAnchor anchor(edge, BubbleClamp::clamp(fraction, 0, 1, 0.5));
    if (m_hooks.dropped)
        m_hooks.dropped(anchor);
    if (m_hooks.formChanged)
        m_hooks.formChanged(form);
    if (m_hooks.setIgnoresMouse)
        m_hooks.setIgnoresMouse(false);
    // The host may replace this runtime from inside `finished`.
    const auto alive = std::weak_ptr<SideNotchRuntime *>(m_self);
    if (m_hooks.finished)
        m_hooks.finished();
    // Members must not be touched until the cell shows that the runtime still exists; `form` is a
    // local copy. The tab's frame is applied for the attached form alone.
    const auto self = alive.lock();
    if (self && *self && form == BubbleForm::EdgeNotch)
        reframe();
}

} // namespace ferrick::hub
