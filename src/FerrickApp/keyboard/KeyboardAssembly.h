#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickApp/shell/TransientGlanceLine.h"
#include "FerrickCoreTypes/Signal.h"
#include "Platform/MainQueue.h"

#include <memory>

namespace ferrick::core {
class ClipboardHotkey;
class HotkeyArrivalCheck;
class RecordedHotkeySettings;
} // namespace ferrick::core
namespace ferrick::platform {
class FocusedTextAccessibility;
class KeystrokeTap;
class KeyTyper;
class LayoutSwitching;
} // namespace ferrick::platform
namespace ferrick::keyboard {
class KeyboardController;
}
namespace ferrick::autoswitch {
class AutoSwitchController;
class AutoSwitchTestChannel;
class CountingSyntheticInput;
class KeystrokeObserving;
class SyntheticInputInjecting;
class TeeKeystrokeObserver;
struct FrontTarget;
} // namespace ferrick::autoswitch

namespace ferrick::app {

/// Keyboard layouts in the running application: the layouts of the desktop's
/// keyboard with their controller, the layout shortcut (Ctrl+Alt+Super+Space
/// out of the box) whose every switch shows the layout's two letters as the
/// glance, the Keyboard tab, and the auto-switch with its test channel. The
/// Keyboard module switched off uninstalls the shortcut and turns the
/// auto-switch off. Launch steps "keyboard", "keyboard auto-switch" and
/// "layout-cycle gate"; teardown step "keyboard".
class KeyboardAssembly final : public FeatureAssembly
{
public:
    explicit KeyboardAssembly(FeatureContext context);
    ~KeyboardAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addTabPages(hub::HubTabPanelInputs &inputs) override;
    void addModuleBindings(ModuleBindings &bindings) override;
    void addFeedbackFeatures(QStringList &features) const override;

    /// Whether this run has keyboard layouts (the feature exists).
    bool exists() const { return m_controller != nullptr; }
    keyboard::KeyboardController *controller() const { return m_controller.get(); }
    autoswitch::AutoSwitchController *autoSwitch() const { return m_autoSwitch.get(); }
    core::RecordedHotkeySettings &hotkeySettings() const { return *m_hotkeySettings; }

    /// The layout shortcut was pressed, or Switch clicked: the next layout, then the auto-switch's pause.
    void cycleManually();

    static QString shortcutID() { return QStringLiteral("keyboard.cycleLayout"); }

private:
    // Launch steps.
    void start();
    void startAutoSwitch();
    void startLayoutCycleGate();
    // Teardown step.
    void stop();

    void shortcutTriggered();
    void shortcutRebound();
    void recordShortcut();
    bool moduleOn() const;
    void showLayoutGlance(const QString &pill);
    autoswitch::FrontTarget frontTarget();
    bool granted(int kind) const;
    QWidget *makePage();

    std::unique_ptr<core::RecordedHotkeySettings> m_hotkeySettings;
    std::unique_ptr<core::HotkeyArrivalCheck> m_arrivalCheck;
    std::unique_ptr<platform::LayoutSwitching> m_switcher;
    std::unique_ptr<keyboard::KeyboardController> m_controller;
    std::unique_ptr<core::ClipboardHotkey> m_hotkey;
    TransientGlanceLine m_layoutGlance;
    platform::ScheduledTask m_gate;

    std::unique_ptr<platform::FocusedTextAccessibility> m_focus;
    std::unique_ptr<platform::KeystrokeTap> m_tap;
    std::unique_ptr<platform::KeyTyper> m_typer;
    std::unique_ptr<autoswitch::KeystrokeObserving> m_observer;
    std::unique_ptr<autoswitch::SyntheticInputInjecting> m_injector;
    std::unique_ptr<autoswitch::TeeKeystrokeObserver> m_tee;
    std::unique_ptr<autoswitch::CountingSyntheticInput> m_counter;
    std::unique_ptr<autoswitch::AutoSwitchController> m_autoSwitch;
    std::unique_ptr<autoswitch::AutoSwitchTestChannel> m_testChannel;
    /// Categories of the desktop entries already read, by id.
    QHash<QString, std::optional<QString>> m_categories;
};

} // namespace ferrick::app
