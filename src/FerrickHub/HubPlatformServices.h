#pragma once

#include "FerrickCoreTypes/Geometry.h"

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <optional>

namespace ferrick::platform {
class AccessibilityDisplayOptions;
class DefaultsStore;
class FrontApplicationObserver;
class FullScreenWindowObserver;
class GlobalEventMonitor;
class LocalEventMonitor;
class MainQueue;
class PanelWindowFactory;
class ScreenService;
class SystemAccentColor;
} // namespace ferrick::platform

namespace ferrick::hub {

/// The platform services a hub surface uses; all must outlive the surface.
/// The composition root passes the live ones, tests the fakes.
struct HubPlatformServices {
    platform::ScreenService &screens;
    platform::PanelWindowFactory &panels;
    platform::GlobalEventMonitor &globalEvents;
    platform::FrontApplicationObserver &frontApplication;
    platform::LocalEventMonitor &localEvents;
    platform::MainQueue &mainQueue;
    /// The standard defaults, for the settings objects a surface makes itself.
    platform::DefaultsStore &defaults;
    /// Change notifications of reduce motion / transparency; may be null.
    platform::AccessibilityDisplayOptions *accessibilityOptions = nullptr;
    /// This process, to tell our own activations from other applications'.
    qint64 ownProcessId = 0;
    /// The desktop's accent colour: the composition root makes one reader
    /// (the desktop portal's) and every surface's accent house follows it.
    /// Null means the fallback 007AFF, never updated.
    platform::SystemAccentColor *systemAccent = nullptr;
    /// Where the pointer is now, in the hub's screen coordinates; empty: the
    /// surfaces that follow the pointer see the origin.
    std::function<core::Point()> pointerLocation;
    /// Whether the left mouse button is down now; empty: never.
    std::function<bool()> isLeftButtonDown;
    /// Whether the active window is full screen, and where; null: never (the
    /// hub windows then ignore full-screen windows).
    platform::FullScreenWindowObserver *fullScreenWindows = nullptr;
    /// The display server's time now (a round trip); empty or none: unknown,
    /// and the events that reach an open hub are not told apart by time.
    std::function<std::optional<std::uint32_t>()> serverTime;
    /// Whether a compositor draws translucent windows; empty counts as yes.
    /// Without one, hub windows shape themselves to what they draw.
    std::function<bool()> hasCompositor;
};

} // namespace ferrick::hub
