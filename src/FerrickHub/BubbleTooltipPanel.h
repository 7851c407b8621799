#pragma once

#include "FerrickCoreTypes/Geometry.h"
#include "FerrickCoreTypes/Signal.h"

#include <memory>
#include <vector>

class QVariantAnimation;
class QWidget;

namespace ferrick::design {
class AccentStore;
enum class StyleKey;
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

    /// The window's width in `style`: the label as it is drawn there (the
    /// style's face and case) and 8 points either side.
    static double width(design::StyleKey style);

    static constexpr int fadeInMs = 120;
    static constexpr int fadeOutMs = 80;

    /// Shows the tooltip by `button`; `animated` fades it in (ease-out).
    void show(const core::Rect &button, const core::Rect &visibleFrame, bool animated);
    /// Hides it; `animated` fades it out first, and a show in the meantime keeps it.
    void hide(bool animated);
    bool isShown() const { return m_isShown; }
    platform::PanelWindow &window() const { return *m_panel; }
    /// The running fade, if any (tests step it).
    QVariantAnimation *fade() const { return m_fade.get(); }

private:
    void fadeTo(double alpha, int durationMs);

    std::unique_ptr<platform::PanelWindow> m_panel;
    QWidget *m_label = nullptr;
    std::unique_ptr<QVariantAnimation> m_fade;
    std::vector<core::Subscription> m_appearance;
    bool m_isShown = false;
};

} // namespace ferrick::hub
