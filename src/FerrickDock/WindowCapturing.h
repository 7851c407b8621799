#pragma once

#include "FerrickDock/DockWindow.h"

#include <QImage>

#include <functional>
#include <optional>
#include <vector>

namespace ferrick::dock {

/// Lists an application's windows and captures small images of them. Used on
/// the main thread; every asynchronous answer arrives on the main thread.
/// Thumbnails are shared (implicitly shared QImage), never copied.
class WindowCapturing
{
public:
    using Thumbnail = std::optional<QImage>;
    virtual ~WindowCapturing() = default;
    WindowCapturing(const WindowCapturing &) = delete;
    WindowCapturing &operator=(const WindowCapturing &) = delete;

    /// The current windows of the application `bundleID`; empty when none or unreadable.
    virtual void windows(const QString &bundleID, std::function<void(std::vector<DockWindow>)> done) = 0;
    /// A capture of the window now, its longer side at most `maxPixel`; nothing when it cannot be captured.
    virtual void thumbnail(const DockWindow &window, int maxPixel, std::function<void(Thumbnail)> done) = 0;
    /// An image already held in memory, without waiting.
    virtual Thumbnail cachedThumbnail(const DockWindow &) { return std::nullopt; }
    /// An image held in memory or in storage, without a new capture.
    virtual void storedThumbnail(const DockWindow &window, std::function<void(Thumbnail)> done)
    {
        done(cachedThumbnail(window));
    }
    /// Discards what was persisted.
    virtual void forgetPersistedThumbnails() {}

protected:
    WindowCapturing() = default;
};

} // namespace ferrick::dock
