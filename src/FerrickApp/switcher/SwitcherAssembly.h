#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickCoreTypes/Signal.h"

#include <QImage>

class QWidget;

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class RunningWindowList;
class SerialQueue;
class WindowActivation;
class WindowImageCapture;
} // namespace ferrick::platform
namespace ferrick::dock {
class LiveSwitcherWindowSource;
class LiveWindowCapturer;
class SwitcherActivationTracker;
class SwitcherAppIcon;
class SwitcherTestChannel;
class WindowRaiseBackend;
class WindowSwitcherController;
class WindowSwitcherPanel;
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
/// granted; the panel shows the ribbon, with program icons read on a worker
/// of its own. Raises run in order on one worker, joined at teardown. It also
/// offers the hub's Previews tab (Dock previews' switch and delay, the
/// switcher's switch and the cause of missing keys, the two grants). Absent
/// when this run has no switch tap or window list. Launch step "window
/// switcher"; teardown step the same.
class SwitcherAssembly final : public FeatureAssembly
{
public:
    explicit SwitcherAssembly(FeatureContext context);
    ~SwitcherAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addModuleBindings(ModuleBindings &bindings) override;
    void addFeedbackFeatures(QStringList &features) const override;
    void addTabPages(hub::HubTabPanelInputs &inputs) override;

    /// Null before the launch step, after teardown or without the facilities.
    dock::WindowSwitcherController *controller() const { return m_controller.get(); }
    /// Dock previews over the same capturer and raiser (steps "dock previews", "thumbnail cache warmer").
    DockPreviewFeature &dockPreviews() { return *m_dock; }

private:
    void start();
    void startDockPreviews();
    void stop();
    /// Puts Alt+Tab among the live bindings under the switcher's identifier.
    void recordLiveBinding();
    void raise(const dock::SwitcherWindow &window);
    void readIcon(std::uint32_t windowID, int side, std::function<void(std::optional<QImage>)> done);
    QWidget *makePreviewsPage();
    bool isGranted(int kind) const;

    std::unique_ptr<platform::RunningWindowList> m_windows;
    std::unique_ptr<dock::SwitcherActivationTracker> m_tracker;
    std::unique_ptr<dock::LiveSwitcherWindowSource> m_source;
    std::unique_ptr<dock::LiveWindowCapturer> m_capturer;
    std::unique_ptr<dock::SwitcherAppIcon> m_icons;
    std::unique_ptr<dock::WindowSwitcherPanel> m_panel;
    std::unique_ptr<dock::WindowSwitcherController> m_controller;
    std::unique_ptr<dock::SwitcherTestChannel> m_channel;
    /// Raising waits for the window manager; it runs here, never on the main thread.
    std::unique_ptr<platform::SerialQueue> m_raiseQueue;
    // Made and used on the raise queue's thread only.
    std::unique_ptr<platform::WindowActivation> m_raiseActivation;
    std::unique_ptr<dock::WindowRaiseBackend> m_raiseBackend;
    /// Program icons are read off the main thread, here.
    std::unique_ptr<platform::SerialQueue> m_iconQueue;
    // Made and used on the icon queue's thread only.
    std::unique_ptr<platform::WindowImageCapture> m_iconReader;
    core::Subscription m_grant;
    core::Subscription m_cause;
    std::unique_ptr<DockPreviewFeature> m_dock;
};

} // namespace ferrick::app
