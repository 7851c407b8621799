#pragma once

#include "Platform/FullScreenWindowObserver.h"

#include <QByteArray>

#include <memory>

namespace ferrick::platform {

class MainQueue;
class ScreenService;

/// Whether the active window is in full-screen mode, from EWMH: a thread with
/// its own connection follows the root window's _NET_ACTIVE_WINDOW and, on the
/// active window, _NET_WM_STATE (_NET_WM_STATE_FULLSCREEN, not
/// _NET_WM_STATE_HIDDEN) and its geometry, and reports changes on the main
/// queue. Windows of this process (_NET_WM_PID) never count as the active
/// window: the hub's own panel taking the keyboard leaves the report as it
/// was. The root coordinates become the hub's through `primaryQtGeometry`;
/// `screens` names the display. A desktop without a window manager never
/// reports a full-screen window.
class EwmhFullScreenWindowObserver final : public FullScreenWindowObserver
{
public:
    /// `screens` and `primaryQtGeometry` are used on the main thread and must
    /// outlive the observer; `displayName` empty means $DISPLAY.
    EwmhFullScreenWindowObserver(MainQueue &mainQueue, ScreenService &screens,
                                 std::function<core::Rect()> primaryQtGeometry, const QByteArray &displayName = {});
    ~EwmhFullScreenWindowObserver() override;

    bool isListening() const;
    std::optional<FullScreenWindow> activeFullScreenWindow() const override;
    [[nodiscard]] core::Subscription observeChanges(std::function<void()> handler) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ferrick::platform
