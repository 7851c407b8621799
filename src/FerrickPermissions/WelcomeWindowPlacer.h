#pragma once

#include "FerrickPermissions/WelcomeWindowMemory.h"
#include "FerrickPermissions/WelcomeWindowPlaceStore.h"

#include "FerrickCoreTypes/Geometry.h"

#include <functional>
#include <optional>
#include <vector>

namespace ferrick::permissions {

/// Where the welcome window sits: centred on most pages; aside in a bottom
/// corner, away from the hub, on the pages where the person tries the hub;
/// and, once the person moved it, where they put it (kept across launches).
/// Works on the window through functions, in screen coordinates (points,
/// y up, a frame's origin its bottom-left corner). Main thread only.
class WelcomeWindowPlacer final
{
public:
    /// The operations on the window and the screens.
    struct Window {
        std::function<core::Point()> topLeft;
        std::function<core::Size()> size;
        std::function<bool()> isVisible;
        /// Centres the window on its screen, not animated.
        std::function<void()> center;
        /// Moves the window's top-left point there, not animated.
        std::function<void(core::Point)> setTopLeft;
        /// Moves the frame's origin (bottom-left corner) there, keeping the
        /// size; animated when asked.
        std::function<void(core::Point origin, bool animated)> moveToCorner;
        /// Every screen's visible frame, in the system's screen order.
        std::function<std::vector<core::Rect>()> visibleFrames;
        /// The visible frame of the window's screen, else the main screen's.
        std::function<std::optional<core::Rect>()> screenVisibleFrame;
        std::function<bool()> reduceMotion;
    };

    static constexpr double asideInsetPoints = 20;
    static constexpr double titleBandHeightPoints = 40;
    static constexpr double minimumAcceptedWidthPoints = 100;
    /// A move of at most this much in x and in y is not the person's.
    static constexpr double moveTolerancePoints = 1;

    WelcomeWindowPlacer(Window window, WelcomeWindowPlaceStore store);

    /// Places the window for the current welcome page: `standsAside` on the
    /// pages where the person tries the hub, `hubIsOnTheRight` for the bubble,
    /// `animated` when the page changed. Does nothing without a screen.
    void place(bool standsAside, bool hubIsOnTheRight, bool animated);
    /// Takes in a move the person made (a visible window away from where the
    /// placer left it) and stores the new place.
    void observe();

    const WelcomeWindowMemory &memory() const { return m_memory; }
    /// The host records the window's top-left when the welcome replaces
    /// another view in a window already on screen.
    void setHostReference(std::optional<core::Point> reference) { m_memory.hostReference = reference; }
    bool standsAside() const { return m_standsAside; }

private:
    bool isAcceptedBySomeScreen(core::Point place) const;

    Window m_window;
    WelcomeWindowPlaceStore m_store;
    WelcomeWindowMemory m_memory;
    bool m_standsAside = false;
};

} // namespace ferrick::permissions
