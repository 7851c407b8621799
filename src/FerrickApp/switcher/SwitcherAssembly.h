#pragma once

#include "FerrickApp/FeatureAssembly.h"
#include "FerrickCoreTypes/Signal.h"

#include <memory>

namespace ferrick::platform {
class RunningWindowList;
class SerialQueue;
class WindowActivation;
} // namespace ferrick::platform
namespace ferrick::dock {
class LiveSwitcherWindowSource;
class LiveWindowCapturer;
class SwitcherActivationTracker;
class SwitcherTestChannel;
class WindowRaiseBackend;
class WindowSwitcherController;
struct SwitcherWindow;
} // namespace ferrick::dock

namespace ferrick::app {

class DockPreviewFeature;

/// The window switcher (Alt+Tab) in the running Ondrel: its controller with
/// the desktop's window list, the activation history, its own keyboard tap
/// and a raiser on a worker thread; the report channel when armed. It follows
/// the Accessibility grant and the Dock Window Previews module, and logs once
/// per change why its tap is missing (Alt+Tab held by another program, or no
/// grant). Thumbnails come from the window capturer while Screen Recording is
/// granted. The panel is not wired here yet: the switcher works, reports and
/// raises without it. Absent when this run has no switch tap or
/// window list. Launch step "window switcher"; teardown step the same.
class SwitcherAssembly final : public FeatureAssembly
{
public:
    explicit SwitcherAssembly(FeatureContext context);
    ~SwitcherAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addModuleBindings(ModuleBindings &bindings) override;

    /// Null before the launch step, after teardown or without the facilities.
    dock::WindowSwitcherController *controller() const { return m_controller.get(); }
    /// Dock previews over the same capturer and raiser (steps "dock previews", "thumbnail cache warmer").
    DockPreviewFeature &dockPreviews() { return *m_dock; }

private:
    void start();
    void startDockPreviews();
    void stop();
    void raise(const dock::SwitcherWindow &window);
    bool isGranted(int kind) const;

    std::unique_ptr<platform::RunningWindowList> m_windows;
    std::unique_ptr<dock::SwitcherActivationTracker> m_tracker;
    std::unique_ptr<dock::LiveSwitcherWindowSource> m_source;
    std::unique_ptr<dock::LiveWindowCapturer> m_capturer;
    std::unique_ptr<dock::WindowSwitcherController> m_controller;
    std::unique_ptr<dock::SwitcherTestChannel> m_channel;
    /// Raising waits for the window manager; it runs here, never on the main thread.
    std::unique_ptr<platform::SerialQueue> m_raiseQueue;
    // Made and used on the raise queue's thread only.
    std::unique_ptr<platform::WindowActivation> m_raiseActivation;
    std::unique_ptr<dock::WindowRaiseBackend> m_raiseBackend;
    core::Subscription m_grant;
    core::Subscription m_cause;
    std::unique_ptr<DockPreviewFeature> m_dock;
};

} // namespace ferrick::app
