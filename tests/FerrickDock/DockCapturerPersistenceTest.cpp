/*
 * Tests the live capturer together with its thumbnail store on a real temporary folder. Captures
 * and disk reads run on other threads and answer through the manual main queue, while files are
 * written in the background. Tests therefore wait for answers with settle() and call
 * waitForWrites() before they count files or relaunch. relaunch() empties the memory cache but
 * keeps the folder, which is how a disk hit is told from a memory hit.
 */
#include "FerrickDock/DockThumbnailDiskStore.h"
#include "FerrickDock/LiveWindowCapturer.h"

#include "Platform/WindowImageCapture.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/FakeRunningWindowList.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ferrick::dock {
namespace {

const QString app = QStringLiteral("org.example.Editor");

/// Captures answer with a picture of the colour set now, or nothing: a
/// failure with the X error code set now, or a window gone when it is 0.
class ColourCapture final : public platform::WindowImageCapture
{
public:
    // The capturer makes its own capture objects through a factory, so the test shares these
    // atomics with them and can change the outcome later, from its own thread.
    ColourCapture(std::shared_ptr<std::atomic<QRgb>> colour, std::shared_ptr<std::atomic<int>> errorCode)
        : m_colour(std::move(colour))
        , m_errorCode(std::move(errorCode))
    {
    }
    std::optional<QImage> capture(quint64, int) override
    {
        // Read once, so that the picture and the failure state come from the same value even if
        // the test changes the colour meanwhile.
        const QRgb rgb = m_colour->load();
        // Zero can mark "no picture" because qRgb() sets full alpha, which makes even opaque black
        // nonzero. A success resets the code, so an old failure is not reported again.
        m_failed = rgb == 0 ? m_errorCode->load() : 0;
        if (rgb == 0)
            return std::nullopt;
        QImage image(64, 48, QImage::Format_ARGB32);
        image.fill(rgb);
        return image;
    }
    std::optional<platform::WindowCaptureFailure> lastFailure() const override
    {
        // Code 0 means there is nothing to report, which covers both a success and a window that
        // is gone.
        return m_failed ? std::optional(platform::WindowCaptureFailure{QStringLiteral("X11"), m_failed}) : std::nullopt;
    }

private:
    std::shared_ptr<std::atomic<QRgb>> m_colour;
    std::shared_ptr<std::atomic<int>> m_errorCode;
    int m_failed = 0;
};

/// The caching capturer over one thumbnail folder; `relaunch()` builds a new
/// store and capturer over the same folder, as the next run would.
class CapturerPersistenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        windows.windows = {client(7), client(8)};
        relaunch();
    }
    // Windows made here share one process and class and differ in id and title, so they list
    // together as one application's windows.
    static platform::ClientWindow client(quint64 id)
    {
        platform::ClientWindow w;
        w.pid = 100;
        w.wmClass = app;
        w.isRegular = true;
        w.windowId = id;
        w.title = QStringLiteral("Doc %1").arg(id);
        w.frame = QRect(0, 0, 400, 300);
        w.isViewable = true;
        return w;
    }
    void relaunch()
    {
        // The old capturer goes before the new one is built, so two of them never work on the
        // folder at once.
        capturer.reset();
        store = std::make_shared<DockThumbnailDiskStore>(root.filePath(QStringLiteral("thumbs")), 64,
                                                         DockThumbnailDiskStore::ttl, nullptr);
        // The factory copies the shared pointers, so capture objects do not reach back into the
        // fixture.
        capturer = std::make_unique<LiveWindowCapturer>(
            windows, [](const platform::ClientWindow &c) { return c.wmClass; }, queue,
            [c = colour, e = errorCode] { return std::make_unique<ColourCapture>(c, e); });
        capturer->setDiskStore(store);
    }
    /// Drives the main queue until `done` holds (the capture and read threads answer through it).
    template <typename Done>
    void settle(Done done)
    {
        // Bounded, so an answer that never comes fails the test instead of hanging it. The yield
        // gives the worker threads a chance to post their result.
        for (int i = 0; i < 1'000'000 && !done(); ++i) {
            queue.runPending();
            std::this_thread::yield();
        }
        ASSERT_TRUE(done());
    }
    std::vector<DockWindow> list()
    {
        // The callback writes to a local by reference and nothing is settled here, so this relies
        // on windows() answering before it returns.
        std::vector<DockWindow> result;
        capturer->windows(app, [&](std::vector<DockWindow> w) { result = std::move(w); });
        return result;
    }
    std::optional<QColor> capture(const DockWindow &window)
    {
        // Two layers of optional: the outer one says that an answer came, the inner one whether it
        // holds a picture. Waiting on the outer one lets a failed capture finish too.
        std::optional<WindowCapturing::Thumbnail> answer;
        capturer->thumbnail(window, 320, [&](WindowCapturing::Thumbnail t) { answer = std::move(t); });
        settle([&] { return answer.has_value(); });
        // One pixel is enough, since the fake fills the whole image with a single colour.
        return *answer ? std::optional<QColor>((*answer)->pixel(5, 5)) : std::nullopt;
    }
    std::optional<QColor> stored(const DockWindow &window)
    {
        std::optional<WindowCapturing::Thumbnail> answer;
        // Asks for the stored picture and requests no capture, so a colour returned here was kept
        // from an earlier one.
        capturer->storedThumbnail(window, [&](WindowCapturing::Thumbnail t) { answer = std::move(t); });
        settle([&] { return answer.has_value(); });
        return *answer ? std::optional<QColor>((*answer)->pixel(5, 5)) : std::nullopt;
    }
    QStringList files() const { return QDir(root.filePath(QStringLiteral("thumbs"))).entryList(QDir::Files); }

    // Declared first and so destroyed last: the capturer and the store let go before the folder is
    // removed.
    QTemporaryDir root;
    platform::FakeRunningWindowList windows;
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    std::shared_ptr<std::atomic<QRgb>> colour = std::make_shared<std::atomic<QRgb>>(qRgb(255, 0, 0));
    std::shared_ptr<std::atomic<int>> errorCode = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<DockThumbnailDiskStore> store;
    std::unique_ptr<LiveWindowCapturer> capturer;
};

TEST_F(CapturerPersistenceTest, CaptureIsStoredAndShowsAfterARelaunchBeforeAnyCapture)
{
    const std::vector<DockWindow> listed = list();
    // Fatal on a mismatch, because both entries are indexed below.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(capture(listed[0]), QColor(Qt::red));
    store->waitForWrites();
    EXPECT_EQ(files().size(), 1);

    relaunch();
    // Memory is empty after the relaunch, so the red picture on the next line can only come from
    // the folder.
    EXPECT_FALSE(capturer->cachedThumbnail(listed[0]));
    EXPECT_EQ(stored(listed[0]), QColor(Qt::red));
    EXPECT_TRUE(capturer->cachedThumbnail(listed[0])); // the disk hit went into memory
    EXPECT_EQ(stored(listed[1]), std::nullopt);
}

TEST_F(CapturerPersistenceTest, FailedCaptureFallsBackToTheStoredPicture)
{
    const std::vector<DockWindow> listed = list();
    EXPECT_EQ(capture(listed[0]), QColor(Qt::red));
    store->waitForWrites();
    relaunch();
    // From here on captures give nothing. Window 7 still answers red from its file, while window 8
    // was never captured and has none.
    colour->store(0);
    EXPECT_EQ(capture(listed[0]), QColor(Qt::red));
    EXPECT_EQ(capture(listed[1]), std::nullopt);
}

TEST_F(CapturerPersistenceTest, ACaptureThatFailsIsLoggedWithItsCodeAndAGoneWindowIsNot)
{
    // Installed before the first capture, so that the messages it causes are collected.
    platform::CaptureLogSink::Installed log;
    const std::vector<DockWindow> listed = list();
    colour->store(0);
    errorCode->store(8);
    EXPECT_EQ(capture(listed[0]), std::nullopt);
    EXPECT_EQ(log->messages(platform::LogLevel::Error),
              QStringList{QStringLiteral("window capture failed: domain X11 code 8")});
    EXPECT_TRUE(log->records().contains(platform::LogRecord{platform::LogLevel::Error, QStringLiteral("app.ferrick"),
                                                            QStringLiteral("dock-preview"),
                                                            QStringLiteral("window capture failed: domain X11 code 8")}));
    // The colour is still 0, so this capture fails as well, but with code 0 it counts as a window
    // gone and the error count stays at 1.
    errorCode->store(0);
    EXPECT_EQ(capture(listed[1]), std::nullopt);
    EXPECT_EQ(log->messages(platform::LogLevel::Error).size(), 1);
}

TEST_F(CapturerPersistenceTest, ListingPrunesGoneWindowsAndForgettingClearsTheDiskOnly)
{
    std::vector<DockWindow> listed = list();
    capture(listed[0]);
    capture(listed[1]);
    store->waitForWrites();
    EXPECT_EQ(files().size(), 2);
    // Window 7 disappears, and the next listing that still has window 8 removes the file of the
    // missing one.
    windows.windows = {client(8)};
    listed = list();
    store->waitForWrites();
    EXPECT_EQ(files().size(), 1);
    windows.windows.clear();
    EXPECT_TRUE(list().empty()); // an empty listing prunes nothing
    store->waitForWrites();
    EXPECT_EQ(files().size(), 1);

    capturer->forgetPersistedThumbnails();
    store->waitForWrites();
    EXPECT_TRUE(files().isEmpty());
    // listed was replaced by the second listing, so its first entry is now window 8. Its picture
    // survives in memory although the files are gone.
    EXPECT_TRUE(capturer->cachedThumbnail(listed[0]));
}

TEST_F(CapturerPersistenceTest, AWindowIdReusedByAnotherProgramIsNotServedTheOldPicture)
{
    const std::vector<DockWindow> listed = list();
    EXPECT_EQ(capture(listed[0]), QColor(Qt::red));
    store->waitForWrites();
    // The editor's window 7 is gone; the X server gives its id to a viewer's window.
    platform::ClientWindow reused = client(7);
    // Same window id but another process and class, so a lookup by id alone would return the
    // editor's picture.
    reused.pid = 200;
    reused.wmClass = QStringLiteral("org.example.Viewer");
    windows.windows = {reused};
    std::vector<DockWindow> viewer;
    // list() asks for the editor only, so the viewer's windows are requested directly.
    capturer->windows(reused.wmClass, [&](std::vector<DockWindow> w) { viewer = std::move(w); });
    ASSERT_EQ(viewer.size(), 1u);
    EXPECT_FALSE(capturer->cachedThumbnail(viewer[0]));
    EXPECT_EQ(stored(viewer[0]), std::nullopt);
    colour->store(0); // nor after a capture of the new window that fails
    EXPECT_EQ(capture(viewer[0]), std::nullopt);
    EXPECT_TRUE(capturer->cachedThumbnail(listed[0])) << "the editor's own lookup still finds its picture";
}

} // namespace
} // namespace ferrick::dock
