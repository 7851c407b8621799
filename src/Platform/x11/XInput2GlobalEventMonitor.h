#pragma once

#include "Platform/GlobalEventMonitor.h"

#include <functional>
#include <memory>

namespace ferrick::platform {

class MainQueue;

/// Mouse-downs and pointer moves anywhere on the display through XInput2 raw button events
/// and raw motion (listen-only: nothing is grabbed), read on a thread with its own connection
/// and delivered on the main queue with the pointer position at that moment.
/// `toHubCoordinates` converts root-window pixels, on the main thread.
class XInput2GlobalEventMonitor final : public GlobalEventMonitor
{
public:
    XInput2GlobalEventMonitor(MainQueue &mainQueue, std::function<core::Point(double, double)> toHubCoordinates);
    ~XInput2GlobalEventMonitor() override;

    bool isAvailable() const override;
    [[nodiscard]] core::Subscription observeMouseDown(std::function<void(const GlobalMouseEvent &)> handler) override;
    /// Raw motion is read only while someone observes it.
    [[nodiscard]] core::Subscription observeMouseMoved(std::function<void(const GlobalMouseEvent &)> handler) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ferrick::platform
