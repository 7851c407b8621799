#pragma once

#include "Platform/FrontApplicationObserver.h"

#include <memory>

namespace ferrick::platform {

class MainQueue;

/// The front application from EWMH: watches the root window's
/// _NET_ACTIVE_WINDOW on a thread with its own connection and reports the new
/// active window, its _NET_WM_PID (-1 when it has none) and the time of the
/// property change on the main queue, the window already active when it
/// starts first (its time unknown). A desktop without a window
/// manager never reports.
class EwmhFrontApplicationObserver final : public FrontApplicationObserver
{
public:
    explicit EwmhFrontApplicationObserver(MainQueue &mainQueue);
    ~EwmhFrontApplicationObserver() override;

    bool isListening() const;
    [[nodiscard]] core::Subscription observeActivation(std::function<void(qint64)> handler) override;
    [[nodiscard]] core::Subscription observeTimedActivation(std::function<void(const FrontActivation &)> handler) override;
    std::optional<qint64> frontApplication() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ferrick::platform
