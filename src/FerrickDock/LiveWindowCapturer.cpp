#include "FerrickDock/LiveWindowCapturer.h"

#include "Platform/MainQueue.h"
#include "Platform/RunningWindowList.h"
#include "Platform/SerialQueue.h"
#include "Platform/WindowImageCapture.h"

namespace ferrick::dock {

LiveWindowCapturer::LiveWindowCapturer(const platform::RunningWindowList &windows, Identify identify,
                                       platform::MainQueue &queue,
                                       std::function<std::unique_ptr<platform::WindowImageCapture>()> makeCapture)
    : m_windows(windows)
    , m_identify(std::move(identify))
    , m_queue(queue)
    , m_makeCapture(std::move(makeCapture))
    , m_worker(std::make_unique<platform::SerialQueue>(QStringLiteral("window-capture")))
{
}

LiveWindowCapturer::~LiveWindowCapturer()
{
    // Joins the worker (its capture in progress ends first) before the capture it uses goes.
    m_worker.reset();
}

void LiveWindowCapturer::windows(const QString &bundleID, std::function<void(std::vector<DockWindow>)> done)
{
    std::vector<DockWindow> result;
    const std::optional<qint64> desktop = m_windows.currentDesktop();
    for (const platform::ClientWindow &client : m_windows.windowsFrontToBack()) {
        if (!client.isRegular || client.windowId > 0xFFFFFFFFu || m_identify(client) != bundleID)
            continue;
        result.push_back({std::uint32_t(client.windowId), std::int32_t(client.pid.value_or(0)), bundleID,
                          client.title.isEmpty() ? std::nullopt : std::optional<QString>(client.title),
                          QRectF(client.frame), client.isOnScreen(desktop)});
    }
    done(std::move(result));
}

void LiveWindowCapturer::thumbnail(const DockWindow &window, int maxPixel, std::function<void(Thumbnail)> done)
{
    std::weak_ptr<int> alive = m_alive;
    platform::MainQueue *queue = &m_queue;
    const std::uint32_t id = window.windowID;
    m_worker->async([this, alive, queue, id, maxPixel, done = std::move(done)] {
        if (!m_capture && m_makeCapture)
            m_capture = m_makeCapture();
        Thumbnail image = m_capture ? m_capture->capture(id, maxPixel) : std::nullopt;
        queue->post([this, alive, id, image = std::move(image), done] {
            if (!alive.lock())
                return;
            if (image)
                remember(id, *image);
            done(image);
        });
    });
}

WindowCapturing::Thumbnail LiveWindowCapturer::cachedThumbnail(const DockWindow &window)
{
    const auto found = m_memory.constFind(window.windowID);
    return found == m_memory.constEnd() ? Thumbnail() : Thumbnail(*found);
}

void LiveWindowCapturer::remember(std::uint32_t windowID, const QImage &image)
{
    if (m_memory.contains(windowID))
        m_order.remove(windowID);
    m_memory.insert(windowID, image);
    m_order.push_back(windowID);
    while (m_order.size() > std::size_t(memoryCapacity)) {
        m_memory.remove(m_order.front());
        m_order.pop_front();
    }
}

} // namespace ferrick::dock
