#pragma once

#include "FerrickHub/BubbleAnchor.h"
#include "FerrickHub/SideNotchLayout.h"
#include "FerrickHub/SideNotchModel.h"
#include "FerrickHub/TearOffSession.h"

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::hub {

/// The controller of the side notch: the phases rest (the tab), strip (module
/// cells), drag (the tear-off physics) and panel; the hover (0.25 s), leave
/// (0.3 s) and shrink (0.35 s) timers; the one window's rectangle and when it
/// lets the mouse through. It touches nothing itself: everything outside goes
/// through its hooks. Main thread only.
class SideNotchRuntime final
{
public:
    using Cancel = std::function<void()>;

    struct Hooks {
        std::function<void(const core::Rect &)> setWindowFrame;
        std::function<void(bool)> setIgnoresMouse;
        /// The panel is asked for; no module: the tab, or the strip away from every cell.
        std::function<void(std::optional<StripModule>)> openPanel;
        std::function<void(BubbleForm)> formChanged;
        std::function<void(const BubbleAnchor &)> dropped;
        std::function<void()> haptic;
        /// The drag is over; the host applies the dropped anchor and form.
        std::function<void()> finished;
        std::function<bool()> leftButtonIsDown;
        /// Runs the action once after the delay; the result cancels it.
        std::function<Cancel(double seconds, std::function<void()> action)> schedule;
        std::function<std::vector<StripCell>()> cells;
    };

    static constexpr double hoverSeconds = 0.25;
    static constexpr double leaveSeconds = 0.3;
    static constexpr double shrinkSeconds = 0.35;

    SideNotchRuntime(const SideNotchLayout &layout, Hooks hooks);
    ~SideNotchRuntime();

    SideNotchModel &model() { return m_model; }
    const SideNotchLayout &layout() const { return m_layout; }
    void setLayout(const SideNotchLayout &layout);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion);
    bool hasSession() const { return m_session.has_value(); }
    const std::optional<TearOffSession> &session() const { return m_session; }
    /// Whether the hold of the strip (an open menu) keeps its timers from closing it.
    bool isHeld() const { return m_held; }

    void pointerMoved(core::Point point);
    void clicked(core::Point point);
    void cellsChanged();
    void panelShown();
    void panelHidden();
    void dragBegan(BubbleForm form, core::Point pointer);
    void dragMoved(core::Point pointer);
    void dragEnded(core::Point pointer);
    void tick(double dt);
    void enterRest();
    void buttonPressed();
    /// While held (the strip's own menu is open), the leave timer is not armed
    /// and the strip is not closed by the pointer being elsewhere; releasing
    /// the hold looks at the pointer again.
    void setHeld(bool held);

private:
    core::Rect tabRect() const;
    core::Rect stripRect(int cells) const;
    core::Rect stripWindow() const;
    void refreshFrames();
    void reframe();
    void updateIgnores();
    std::optional<int> cellIndex(core::Point point) const;
    void cancel(Cancel &timer);
    void cancelTimers();
    void hoverElapsed();
    void hoverFired();
    void leaveFired();
    void shrinkFired();
    void closeStrip();
    void shrinkToTabSoon();
    void updateDragWindow();
    void afterStep(std::optional<TearOffEvent> event);
    void finishDrag();
    double depthOf(core::Point pointer) const;
    Cancel schedule(double seconds, void (SideNotchRuntime::*action)());

    SideNotchModel m_model;
    Hooks m_hooks;
    SideNotchLayout m_layout;
    bool m_reduceMotion = false;
    bool m_buttonDown = false;
    bool m_held = false;
    std::optional<core::Point> m_lastPointer;
    Cancel m_cancelHover, m_cancelLeave, m_cancelShrink;
    std::optional<TearOffSession> m_session;
    bool m_settling = false;
    std::optional<core::Rect> m_lastDragFrame;
    std::optional<TearOffSession::Release> m_pendingRelease;
    std::shared_ptr<SideNotchRuntime *> m_self;
};

} // namespace ferrick::hub
