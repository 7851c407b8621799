#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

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

    /// A left mouse-down of the current event-loop turn: the window it went to
    /// (null when none) and where in that window.
    struct Click {
        const QWidget *window = nullptr;
        QPoint location;
    };
    /// The log's description of `click` as seen by the panel `panelWindow`
    /// (null when there is none): a click elsewhere names that window, a
    /// click in the panel lists the hit chain from the view under the pointer
    /// up to the window, each view with its needsPanelToBecomeKey property
    /// and frame; "no current mouse event" otherwise.
    static QString clickText(const QWidget *panelWindow, const std::optional<Click> &click);
    /// The left mouse-down being handled in this event-loop turn, if any.
    static std::optional<Click> currentClick();

private:
    platform::MainQueue &m_queue;
    std::function<void()> m_onResignKey;
    KeyTest m_isKeyWindow;
    platform::PanelWindow *m_panel = nullptr;
    std::shared_ptr<PanelResignKeyDelegate *> m_self;
    class ClickTracker;
    std::unique_ptr<ClickTracker> m_clickTracker;
};

} // namespace ferrick::hub
