#pragma once

#include "FerrickCoreTypes/Geometry.h"
#include "FerrickCoreTypes/Signal.h"
#include "FerrickDock/WindowSwitcherController.h"
#include "Platform/ScreenService.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::design {
class AccentStore;
}
namespace ferrick::platform {
class PanelWindow;
class PanelWindowFactory;
class SystemAccentColor;
} // namespace ferrick::platform

namespace ferrick::dock {

class SwitcherAppIcon;
class WindowSwitcherView;

/// The switcher's presenter: a borderless panel at the hub's level, on every
/// desktop, left out of task bars, transparent for the mouse and never taking
/// the keyboard (the switcher's own keyboard grab carries the keys), centred
/// on the chosen screen's work area and sized by `SwitcherLayout`. The panel
/// is made on the first show and reused. Main thread only.
class WindowSwitcherPanel final : public SwitcherPresenting
{
public:
    struct Inputs {
        platform::PanelWindowFactory &panels;
        platform::ScreenService &screens;
        design::AccentStore &accentStore;
        platform::SystemAccentColor *systemAccent = nullptr;
        SwitcherAppIcon &icons;
        /// The pointer in screen coordinates (origin bottom left, y up); empty: unknown.
        std::function<core::Point()> pointerLocation;
        /// Whether a compositor draws translucent windows; empty counts as yes.
        std::function<bool()> hasCompositor;
    };

    static inline const QString title = QStringLiteral("Window Switcher \u2014 Ondrel");

    explicit WindowSwitcherPanel(Inputs inputs);
    ~WindowSwitcherPanel() override;

    void show(WindowSwitcherModel &model, const std::optional<QRectF> &anchor) override;
    void hide() override;

    /// The screen for a switcher anchored at `anchor` (desktop coordinates:
    /// the root window's, origin at the top left of the whole desktop, y down;
    /// `primaryInDesktop` is the primary screen's frame there, Qt's geometry
    /// of it): the first whose frame holds the anchor's centre, else the one
    /// under the pointer, else the main screen, else the first.
    static std::optional<platform::ScreenInfo> screen(const std::optional<QRectF> &anchor,
                                                      const core::Rect &primaryInDesktop,
                                                      const QList<platform::ScreenInfo> &screens,
                                                      std::optional<core::Point> pointer,
                                                      const std::optional<platform::ScreenInfo> &mainScreen);

    /// Null before the first show.
    platform::PanelWindow *window() const { return m_panel.get(); }
    WindowSwitcherView *view() const { return m_view; }

private:
    Inputs m_inputs;
    std::unique_ptr<platform::PanelWindow> m_panel;
    WindowSwitcherView *m_view = nullptr;
    std::vector<core::Subscription> m_appearance;
};

} // namespace ferrick::dock
