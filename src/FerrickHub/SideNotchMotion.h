#pragma once

#include "FerrickHub/SideNotchModel.h"

#include <vector>

namespace ferrick::hub {

/// The side notch's motion between tab, strip and panel, as values of time
/// (seconds on any monotonic clock the caller keeps). The level (0 tab,
/// 1 strip, 2 panel) springs toward its phase: critically damped (response
/// 0.3 s) back to the tab, slightly bouncy (0.4 s, damping 0.7) toward the
/// strip and the panel, at once under reduce motion or around a drag. The
/// strip's cells fade and scale in one after another (ease-out 0.2 s, from
/// 0.16 s after the strip began, 0.03 s apart) and out at once; the panel's
/// content fades in 0.18 s after the panel began (ease-out 0.18 s) and out at
/// once. A change in mid-flight starts from where things are. Pure.
class SideNotchMotion final
{
public:
    /// At rest on `phase`, nothing moving.
    explicit SideNotchMotion(SideNotchModel::Phase phase = SideNotchModel::Phase::Rest);

    /// The model's phase became `phase` at `now`.
    void setPhase(SideNotchModel::Phase phase, double now, bool reduceMotion);
    SideNotchModel::Phase phase() const { return m_phase; }

    /// The drawn level at `now`; may pass its target a little on the way to
    /// the strip or the panel.
    double level(double now) const;
    /// A cell's opacity at `now`, 0 … 1; its scale is 0.85 + 0.15 × opacity.
    double cellOpacity(int index, double now) const;
    static double cellScale(double opacity) { return 0.85 + 0.15 * opacity; }
    /// The panel content's opacity at `now`, 0 … 1.
    double panelOpacity(double now) const;
    /// When every value has reached its end; nothing changes after it.
    double settlesAt() const { return m_settlesAt; }

    static constexpr int maxCells = 5;

private:
    struct Fade {
        double from = 0;
        double to = 0;
        double start = 0; // after the delay
        double duration = 0;
        double value(double now) const;
    };

    static double levelOf(SideNotchModel::Phase phase);
    double levelVelocity(double now) const;

    SideNotchModel::Phase m_phase;
    // The level: displacement from its target at m_levelStart, and speed.
    double m_levelTarget = 0;
    double m_levelStart = 0;
    double m_levelOffset = 0;
    double m_levelSpeed = 0;
    double m_response = 0.3;
    double m_damping = 1.0;
    double m_levelSettlesAt = 0;
    std::vector<Fade> m_cells;
    Fade m_panel;
    double m_settlesAt = 0;
};

} // namespace ferrick::hub
