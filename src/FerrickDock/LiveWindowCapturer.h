#pragma once

#include "FerrickDock/DockThumbnailCache.h"
#include "FerrickDock/WindowCapturing.h"

#include <memory>

namespace ferrick::platform {
struct ClientWindow;
class MainQueue;
class RunningWindowList;
class SerialQueue;
class WindowImageCapture;
} // namespace ferrick::platform

namespace ferrick::dock {

class DockThumbnailDiskStore;

/// Window listing and capture on the desktop, with the last picture of each
/// window kept in memory (at most `memoryCapacity` windows, least recently
/// captured dropped first; served only to the process and application that
/// owned the window when it was captured, since window ids are reused). Captures run one at a time on a worker thread
/// owned (and joined) here; answers come back on the main queue and are
/// dropped once the capturer is gone. With a disk store every fresh capture is
/// also saved there (under the store's generation read before the capture),
/// a failed capture falls back to the stored image, a listing prunes the
/// pictures of that application's windows that are gone, and forgetting
/// clears the disk. Main thread.
class LiveWindowCapturer final : public WindowCapturing
{
public:
    static constexpr int memoryCapacity = 64;
    using Identify = std::function<QString(const platform::ClientWindow &)>;

    /// `makeCapture` runs on the worker thread, once. `identify` names a
    /// window's application (its desktop-entry id).
    LiveWindowCapturer(const platform::RunningWindowList &windows, Identify identify, platform::MainQueue &queue,
                       std::function<std::unique_ptr<platform::WindowImageCapture>()> makeCapture);
    ~LiveWindowCapturer() override;

    void windows(const QString &bundleID, std::function<void(std::vector<DockWindow>)> done) override;
    void thumbnail(const DockWindow &window, int maxPixel, std::function<void(Thumbnail)> done) override;
    Thumbnail cachedThumbnail(const DockWindow &window) override;
    void storedThumbnail(const DockWindow &window, std::function<void(Thumbnail)> done) override;
    void forgetPersistedThumbnails() override;

    /// The store behind the memory (none: memory only). Set once, before use.
    void setDiskStore(std::shared_ptr<DockThumbnailDiskStore> store) { m_store = std::move(store); }
    DockThumbnailDiskStore *diskStore() const { return m_store.get(); }

private:

    const platform::RunningWindowList &m_windows;
    Identify m_identify;
    platform::MainQueue &m_queue;
    std::function<std::unique_ptr<platform::WindowImageCapture>()> m_makeCapture;
    /// Worker thread only.
    std::unique_ptr<platform::WindowImageCapture> m_capture;
    DockThumbnailCache m_memory{memoryCapacity};
    std::shared_ptr<DockThumbnailDiskStore> m_store;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::unique_ptr<platform::SerialQueue> m_worker;
};

} // namespace ferrick::dock
