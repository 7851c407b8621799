#pragma once

#include "FerrickCoreTypes/Geometry.h"

#include <optional>

namespace ferrick::platform {
struct ScreenInfo;
}

namespace ferrick::hub {

/// The notch area of a screen and the frames derived from it, in screen
/// coordinates (origin bottom left, y up).
struct NotchGeometry {
    /// Centred on the screen's width, flush with its top edge.
    core::Rect frame;
    /// The screen has a top safe-area inset (a camera housing).
    bool isPhysicalNotch = false;
    core::Rect screenFrame;

    static NotchGeometry compute(const core::Rect &screenFrame, double safeAreaTop,
                                 const std::optional<core::Rect> &auxLeftArea,
                                 const std::optional<core::Rect> &auxRightArea);
    /// Over topHungFrame() of the screen.
    static NotchGeometry resolve(const platform::ScreenInfo &screen);
    /// The screen's frame, or, where a desktop panel keeps a band along the
    /// top edge out of the work area (GNOME Shell's top bar, drawn above every
    /// window), the frame below that band: the notch then hangs from the
    /// panel's lower edge, where the window manager lets it stay and the
    /// pointer reaches it, and every frame derived from it follows.
    static core::Rect topHungFrame(const platform::ScreenInfo &screen);
    /// A 1440 × 900 screen at the origin with a 200 × 32 notch area.
    static NotchGeometry fallback();

    /// At least 360 wide, 26 taller than the notch, centred, flush with the top.
    core::Rect compactGlanceFrame() const;
    /// Half the screen (560…820) wide, 44 % (440…520) tall, centred, flush with the top.
    core::Rect expandedFrame() const;
    /// The band at the top of the expanded panel the housing covers.
    double panelTopReserve() const { return frame.height(); }

    friend bool operator==(const NotchGeometry &, const NotchGeometry &) = default;
};

/// The small lift of the compact notch under the pointer.
struct NotchHoverPresentation {
    double scale = 1.0;
    double brightness = 0.0;

    static NotchHoverPresentation make(bool isHovering)
    {
        return isHovering ? NotchHoverPresentation{1.04, 0.08} : NotchHoverPresentation{1.0, 0.0};
    }
    friend bool operator==(const NotchHoverPresentation &, const NotchHoverPresentation &) = default;
};

} // namespace ferrick::hub
