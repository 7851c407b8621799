/*
 * Lists an application's windows and moves their pictures between the capture, the memory cache
 * and the disk store. thumbnail() captures on the worker and posts the result to the main queue,
 * where it is kept in memory and queued for saving; without a picture it turns to
 * storedThumbnail(), which tries memory and then the disk. The capture object is used on the
 * worker only, the memory cache in the main-queue callbacks and the public methods. Callbacks that
 * can outlive the capturer hold a weak reference to m_alive and check it before touching a member.
 */
#include "FerrickDock/LiveWindowCapturer.h"

#include "FerrickDock/DockPreviewLog.h"
#include "FerrickDock/DockThumbnailDiskStore.h"

#include "Platform/MainQueue.h"
#include "Platform/RunningWindowList.h"
#include "Platform/SerialQueue.h"
#include "Platform/WindowImageCapture.h"

#include <set>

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

// Results the worker has already posted may still wait on the main queue after this; they find
// m_alive expired and return without calling `done`.
LiveWindowCapturer::~LiveWindowCapturer()
{
    // Joins the worker (its capture in progress ends first) before the capture it uses goes.
    m_worker.reset();
}

void LiveWindowCapturer::windows(const QString &bundleID, std::function<void(std::vector<DockWindow>)> done)
{
    std::vector<DockWindow> result;
    // Read once, so that all windows of one listing are judged against the same desktop.
    const std::optional<qint64> desktop = m_windows.currentDesktop();
    for (const platform::ClientWindow &client : m_windows.windowsFrontToBack()) {
        // Identifying comes last, so it runs only for regular windows whose id fits 32 bits.
        if (!client.isRegular || client.windowId > 0xFFFFFFFFu || m_identify(client) != bundleID)
            continue;
        result.push_back({std::uint32_t(client.windowId), std::int32_t(client.pid.value_or(0)), bundleID,
                          client.title.isEmpty() ? std::nullopt : std::optional<QString>(client.title),
                          QRectF(client.frame), client.isOnScreen(desktop)});
    }
    if (!result.empty()) {
        // A listing that found windows drops the pictures of the ones that are
        // gone; an empty one (none, or unreadable) never wipes anything.
        std::set<std::uint32_t> keeping;
        // Off-screen windows are in the result too, so an iconified window keeps its picture.
        for (const DockWindow &window : result)
            keeping.insert(window.windowID);
        m_memory.prune(bundleID, keeping);
        if (m_store)
            m_store->enqueuePrune(bundleID, keeping);
    }
    // Runs before windows() returns, also with an empty list when nothing matched.
    done(std::move(result));
}

void LiveWindowCapturer::thumbnail(const DockWindow &window, int maxPixel, std::function<void(Thumbnail)> done)
{
    std::weak_ptr<int> alive = m_alive;
    platform::MainQueue *queue = &m_queue;
    const std::uint32_t id = window.windowID;
    // Read here, before the job is queued, and carried along to the save. A call to
    // forgetPersistedThumbnails() during the capture therefore does not change the value this
    // picture is saved under.
    const std::optional<std::int64_t> generation =
        m_store ? std::optional<std::int64_t>(m_store->generation()) : std::nullopt;
    // The job may use `this` freely because the destructor joins the worker. The block it posts
    // has no such guarantee and must check `alive` first.
    m_worker->async([this, alive, queue, id, maxPixel, window, generation, done = std::move(done)] {
        // Built with the first request rather than in the constructor, so that creation and use
        // share the worker thread.
        if (!m_capture && m_makeCapture)
            m_capture = m_makeCapture();
        Thumbnail image = m_capture ? m_capture->capture(id, maxPixel) : std::nullopt;
        // Asked right after the capture on the same thread; jobs run one at a time, so no other
        // capture can replace the failure in between.
        if (!image && m_capture)
            if (const auto failure = m_capture->lastFailure())
                DockPreviewLog::captureFailed(failure->domain, failure->code);
        queue->post([this, alive, id, window, generation, image = std::move(image), done] {
            if (!alive.lock())
                return;
            // A failed capture still gets an answer: `done` passes to storedThumbnail(), which
            // calls it with an older picture or with none.
            if (!image || image->isNull()) {
                storedThumbnail(window, done);
                return;
            }
            m_memory.store(*image, id, window.ownerPID, window.bundleID);
            if (m_store)
                m_store->enqueueSave(*image, id, window.ownerPID, window.bundleID, generation);
            done(image);
        });
    });
}

WindowCapturing::Thumbnail LiveWindowCapturer::cachedThumbnail(const DockWindow &window)
{
    return m_memory.image(window.windowID, window.ownerPID, window.bundleID);
}

// Answers before returning when memory holds the picture or there is no disk store; otherwise
// `done` runs later, from the main queue. Callers must cope with both.
void LiveWindowCapturer::storedThumbnail(const DockWindow &window, std::function<void(Thumbnail)> done)
{
    if (Thumbnail held = cachedThumbnail(window)) {
        done(std::move(held));
        return;
    }
    if (!m_store) {
        done(std::nullopt);
        return;
    }
    // The store is shared and a load may finish after the capturer is gone, hence the same
    // liveness check as in thumbnail().
    std::weak_ptr<int> alive = m_alive;
    m_store->loadOffMain(window.windowID, window.ownerPID, window.bundleID, m_queue,
                         [this, alive, window, done = std::move(done)](std::optional<QImage> image) {
                             if (!alive.lock())
                                 return;
                             if (!image) {
                                 done(std::nullopt);
                                 return;
                             }
                             // A live capture that arrived meanwhile wins over the stored one.
                             if (Thumbnail held = cachedThumbnail(window)) {
                                 done(std::move(held));
                                 return;
                             }
                             // Put into memory so that the next request for this window needs no
                             // disk read.
                             m_memory.store(*image, window.windowID, window.ownerPID, window.bundleID);
                             done(std::move(image));
                         });
}

void LiveWindowCapturer::forgetPersistedThumbnails()
{
    // Only the disk is cleared; pictures in memory stay and can still be served by
    // cachedThumbnail().
    if (m_store)
        m_store->enqueueRemoveAll();
}

} // namespace ferrick::dock
