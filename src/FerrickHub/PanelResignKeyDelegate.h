#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace ferrick::platform {
class MainQueue;
class PanelWindow;
} // namespace ferrick::platform

namespace ferrick::hub {

/// Turns a panel's lasting loss of key status into one call of `onResignKey`:
/// it logs the loss, waits one turn of the main queue, logs again and calls
/// the handler unless the panel is key again by then (or the delegate or the
/// panel has gone). Main thread only.
class PanelResignKeyDelegate
{
public:
    using KeyTest = std::function<bool(const platform::PanelWindow &)>;

    PanelResignKeyDelegate(platform::MainQueue &queue, std::function<void()> onResignKey, KeyTest isKeyWindow = {});
    ~PanelResignKeyDelegate();

    /// Hooks the panel's resign-key event; the panel must not outlive the
    /// hook without calling detach() (the surface does both together).
    void attach(platform::PanelWindow &panel);
    void detach();
    /// The panel resigned key status (what attach() wires to the panel).
    void windowDidResignKey();

    /// "a > b > c" of the current call stack, the handler's own frame left out,
    /// at most 16 frames.
    static QString stackText();

private:
    platform::MainQueue &m_queue;
    std::function<void()> m_onResignKey;
    KeyTest m_isKeyWindow;
    platform::PanelWindow *m_panel = nullptr;
    std::shared_ptr<PanelResignKeyDelegate *> m_self;
};

} // namespace ferrick::hub
