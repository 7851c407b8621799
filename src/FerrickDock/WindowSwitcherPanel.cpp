#include "FerrickDock/WindowSwitcherPanel.h"

#include "FerrickCore/FKWindowLevel.h"
#include "FerrickDesign/AccentHouse.h"
#include "FerrickDock/SwitcherLayout.h"
#include "FerrickDock/WindowSwitcherView.h"
#include "FerrickHub/ThemeWindowAppearance.h"
#include "FerrickHub/WindowShape.h"
#include "Platform/PanelWindow.h"

namespace ferrick::dock {

namespace {

/// On every desktop, kept in place, out of the window cycle, beside full-screen windows.
constexpr int collectionBehavior = 1 | 16 | 64 | 256;

} // namespace

WindowSwitcherPanel::WindowSwitcherPanel(Inputs inputs)
    : m_inputs(std::move(inputs))
{
}

WindowSwitcherPanel::~WindowSwitcherPanel()
{
    m_appearance.clear();
    if (m_panel)
        m_panel->orderOut();
}

std::optional<platform::ScreenInfo> WindowSwitcherPanel::screen(const std::optional<QRectF> &anchor,
                                                                const core::Rect &primaryInDesktop,
                                                                const QList<platform::ScreenInfo> &screens,
                                                                std::optional<core::Point> pointer,
                                                                const std::optional<platform::ScreenInfo> &mainScreen)
{
    if (anchor && !screens.isEmpty()) {
        // Screen frames are measured from the primary screen's bottom-left
        // corner, wherever the primary lies on the desktop.
        const core::Point centre = platform::ScreenCoordinates::pointFromQt(anchor->center().x(), anchor->center().y(),
                                                                           primaryInDesktop);
        for (const platform::ScreenInfo &candidate : screens)
            if (candidate.frame.contains(centre))
                return candidate;
    }
    if (pointer)
        for (const platform::ScreenInfo &candidate : screens)
            if (candidate.frame.contains(*pointer))
                return candidate;
    if (mainScreen)
        return mainScreen;
    if (!screens.isEmpty())
        return screens.first();
    return std::nullopt;
}

void WindowSwitcherPanel::show(WindowSwitcherModel &model, const std::optional<QRectF> &anchor)
{
    const std::optional<platform::ScreenInfo> target =
        screen(anchor, m_inputs.screens.primaryQtGeometry(), m_inputs.screens.screens(),
               m_inputs.pointerLocation ? std::optional(m_inputs.pointerLocation()) : std::nullopt,
               m_inputs.screens.mainScreen());
    // Without any display there is nothing to place the ribbon on; the
    // switcher still works from the keyboard.
    if (!target)
        return;
    const SwitcherLayout layout = SwitcherLayout::make(int(model.windows.size()), target->frame.width());

    if (!m_panel) {
        m_panel = m_inputs.panels.create({{0, 0}, {400, 200}});
        m_panel->setTitle(title);
        m_panel->setLevel(core::FKWindowLevel::hub);
        m_panel->setIgnoresMouseEvents(true);
        m_panel->setCollectionBehavior(collectionBehavior);
        m_panel->setAcceptsKeyboard(false);
        m_appearance.push_back(hub::ThemeWindowAppearance::bind(*m_panel, m_inputs.accentStore));
    }

    auto *view = new WindowSwitcherView(model, layout, m_inputs.icons);
    if (m_inputs.systemAccent)
        new design::AccentHouse(view, m_inputs.accentStore, *m_inputs.systemAccent, false);
    else
        new design::AccentHouse(view, m_inputs.accentStore, {}, false);
    m_panel->setContentWidget(view);
    m_view = view;
    // Without a compositor translucent corners would be drawn black: the
    // window keeps only its plate, cut to the outline the view draws.
    hub::WindowShape::cutUnlessComposited(*view, m_inputs.hasCompositor, view->outline());

    const core::Rect visible = target->visibleFrame();
    const core::Rect frame{{visible.midX() - layout.panelSize.width() / 2, visible.midY() - layout.panelSize.height() / 2},
                           {layout.panelSize.width(), layout.panelSize.height()}};
    m_panel->setFrame(frame, false);
    m_panel->orderFrontRegardless();
}

void WindowSwitcherPanel::hide()
{
    if (m_panel)
        m_panel->orderOut();
}

} // namespace ferrick::dock
