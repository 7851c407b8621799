/*
 * Holds the drawable state of the side notch between the runtime that writes it and the views that
 * read it. The setters funnel through one private template that compares, stores and then emits a
 * single shared signal. Several setters in a row therefore emit several times, so the writer's
 * order matters: what a phase needs is stored before the phase itself.
 */
#pragma once

#include "FerrickHub/StripComposer.h"
#include "FerrickHub/TearOffSession.h"

#include "FerrickCoreTypes/Geometry.h"
#include "FerrickCoreTypes/Signal.h"

#include <map>
#include <optional>
#include <vector>

namespace ferrick::hub {

/// What the side-notch views draw, written by the runtime (readings by the
/// host). Every setter notifies `changed` only when the value differs.
/// Main thread only.
class SideNotchModel final
{
public:
    enum class Phase { Rest, Strip, Drag, Panel };
    enum class Side { Left, Right };

    Phase phase() const { return m_phase; }
    void setPhase(Phase v) { set(m_phase, v); }
    Side side() const { return m_side; }
    void setSide(Side v) { set(m_side, v); }
    const core::Rect &windowFrame() const { return m_windowFrame; }
    void setWindowFrame(const core::Rect &v) { set(m_windowFrame, v); }
    const core::Rect &tabFrame() const { return m_tabFrame; }
    void setTabFrame(const core::Rect &v) { set(m_tabFrame, v); }
    const core::Rect &stripFrame() const { return m_stripFrame; }
    // The runtime refreshes this on opening or while in the strip phase; afterwards the last
    // strip's rectangle stays here.
    void setStripFrame(const core::Rect &v) { set(m_stripFrame, v); }
    const core::Rect &panelFrame() const { return m_panelFrame; }
    void setPanelFrame(const core::Rect &v) { set(m_panelFrame, v); }
    const std::vector<StripCell> &cells() const { return m_cells; }
    void setCells(const std::vector<StripCell> &v) { set(m_cells, v); }
    const std::map<StripModule, StripReading> &readings() const { return m_readings; }
    void setReadings(const std::map<StripModule, StripReading> &v) { set(m_readings, v); }
    std::optional<int> hoveredCell() const { return m_hoveredCell; }
    void setHoveredCell(std::optional<int> v) { set(m_hoveredCell, v); }
    const std::optional<TearOffSession::Drop> &drop() const { return m_drop; }
    void setDrop(const std::optional<TearOffSession::Drop> &v) { set(m_drop, v); }
    // True while the drag window is the wide band along the screen edge, false for the small
    // square. The runtime reads it back when it decides whether to switch.
    bool fieldWindow() const { return m_fieldWindow; }
    void setFieldWindow(bool v) { set(m_fieldWindow, v); }
    bool isPointerOver() const { return m_isPointerOver; }
    void setPointerOver(bool v) { set(m_isPointerOver, v); }
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool v) { set(m_reduceMotion, v); }

    // Carries no argument, so a listener has to read the getters to learn what is new.
    core::Signal<> changed;

private:
    // `T` is deduced from both arguments, so field and value must have the same type, and that
    // type needs `==`.
    template<typename T>
    void set(T &field, const T &value)
    {
        if (field == value)
            return;
        // Stored before the signal, so a listener that calls the getter gets the new value.
        field = value;
        changed.emit();
    }

    Phase m_phase = Phase::Rest;
    Side m_side = Side::Right;
    core::Rect m_windowFrame, m_tabFrame, m_stripFrame, m_panelFrame;
    std::vector<StripCell> m_cells;
    std::map<StripModule, StripReading> m_readings;
    std::optional<int> m_hoveredCell;
    std::optional<TearOffSession::Drop> m_drop;
    bool m_fieldWindow = false;
    bool m_isPointerOver = false;
    bool m_reduceMotion = false;
};

} // namespace ferrick::hub
