/*
 * Supplies hand-driven fakes for the dock's capturing and hover interfaces, and a builder for
 * window values. ManualCapturer stores each request with its callback, and nothing is answered
 * until a test calls list() or capture(), which take the oldest request first. FakeHoverObserver
 * counts its starts and stops and passes reported hovers to the handler.
 */
#pragma once

#include "FerrickDock/DockHoverGate.h"
#include "FerrickDock/WindowCapturing.h"

#include <QColor>

#include <deque>

namespace ferrick::dock::testsupport {

/// A capturer whose answers the test gives by hand, in request order.
class ManualCapturer final : public WindowCapturing
{
public:
    struct Listing {
        QString bundleID;
        std::function<void(std::vector<DockWindow>)> done;
    };
    struct Capture {
        DockWindow window;
        int maxPixel = 0;
        std::function<void(Thumbnail)> done;
    };

    void windows(const QString &bundleID, std::function<void(std::vector<DockWindow>)> done) override
    {
        listings.push_back({bundleID, std::move(done)});
    }
    void thumbnail(const DockWindow &window, int maxPixel, std::function<void(Thumbnail)> done) override
    {
        captures.push_back({window, maxPixel, std::move(done)});
    }
    void forgetPersistedThumbnails() override { ++forgets; }

    /// Answers the oldest listing.
    void list(std::vector<DockWindow> windows)
    {
        // There must be a waiting listing, since front() on an empty deque is undefined. The
        // request is moved out and removed before its callback runs, because the callback may add
        // new requests to these queues.
        Listing next = std::move(listings.front());
        listings.pop_front();
        next.done(std::move(windows));
    }
    /// Answers the oldest capture with an image of `colour`, or nothing.
    void capture(std::optional<QColor> colour)
    {
        Capture next = std::move(captures.front());
        captures.pop_front();
        // No colour plays a capture that failed: the callback still runs, but with nothing in it.
        if (!colour) {
            next.done(std::nullopt);
            return;
        }
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(*colour);
        next.done(image);
    }

    // Open to the tests, which check what was asked for and can drop a request without answering
    // it.
    std::deque<Listing> listings;
    std::deque<Capture> captures;
    int forgets = 0;
};

class FakeHoverObserver final : public DockHoverObserving
{
public:
    // Repeated calls are counted too, so a test can tell one start from two where running alone
    // would look the same.
    void start() override { ++starts; running = true; }
    void stop() override { ++stops; running = false; }
    void report(const std::optional<DockItemHover> &item)
    {
        // A report made before a handler is set is dropped.
        if (onHoverChange)
            onHoverChange(item);
    }
    int starts = 0;
    int stops = 0;
    bool running = false;
};

// The defaults give a titled window on screen, so a test spells out only what it varies. The frame
// starts at the origin and takes the given width and height.
inline DockWindow window(std::uint32_t id, double w, double h, std::optional<QString> title = QStringLiteral("T"),
                         bool onScreen = true, const QString &bundle = QStringLiteral("org.example.App"))
{
    return {id, 42, bundle, std::move(title), QRectF(0, 0, w, h), onScreen};
}

} // namespace ferrick::dock::testsupport
