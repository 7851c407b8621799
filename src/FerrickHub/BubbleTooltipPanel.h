#pragma once

#include "FerrickCore/Geometry.h"
#include "FerrickCore/Signal.h"

#include <memory>
#include <vector>

namespace ferrick::design {
class AccentStore;
}
namespace ferrick::platform {
class PanelWindow;
class PanelWindowFactory;
class SystemAccentColor;
} // namespace ferrick::platform

namespace ferrick::hub {

/// The borderless window of the bubble's tooltip: the label "Open Ondrel" on a
/// small rounded plate, never taking the mouse. Main thread only.
class BubbleTooltipPanel final
{
public:
    /// `usesShapes`: no compositor runs, so the window is shaped to its plate.
    BubbleTooltipPanel(platform::PanelWindowFactory &panels, design::AccentStore &store,
                       platform::SystemAccentColor *systemAccent, bool usesShapes);
    ~BubbleTooltipPanel();

    static double width();

    void show(const core::Rect &button, const core::Rect &visibleFrame);
    void hide();
    bool isShown() const { return m_isShown; }
    platform::PanelWindow &window() const { return *m_panel; }

private:
    std::unique_ptr<platform::PanelWindow> m_panel;
    std::vector<core::Subscription> m_appearance;
    bool m_isShown = false;
};

} // namespace ferrick::hub
