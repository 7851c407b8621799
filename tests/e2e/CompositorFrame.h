#pragma once

#include <QPoint>

#include <chrono>

class QImage;
typedef struct _XDisplay Display;

namespace ferrick::e2e {

/// GNOME Shell draws the screen itself, in frames: until its next frame the
/// screen shows an older state than the X server holds, and it handles the
/// pointer and key events it has queued only as it prepares a frame. With
/// nothing on screen changing it makes none, so a click can wait there, not
/// handled, for as long as the screen stays still (a blinking caret or a
/// moving pointer would have made one; the test's click warps and presses).
/// A frame marker makes one on demand: a one-pixel window in the screen's
/// bottom-left corner whose colour and place (the corner's first or second
/// pixel) are changed; once a root grab shows the new colour there, the shell
/// has drawn a frame begun after everything sent before the change, and has
/// handled the input queued before it.
class CompositorFrame
{
public:
    /// Works on `display` (the caller's connection, which it does not own).
    /// Each connection that waits for frames has its own marker, all on the
    /// same pixel, each told apart by its own colours (`slot` 0, 1, …).
    CompositorFrame(Display *display, int slot);
    ~CompositorFrame();
    CompositorFrame(const CompositorFrame &) = delete;
    CompositorFrame &operator=(const CompositorFrame &) = delete;

    /// Whether the window manager is GNOME Shell (asked once).
    bool isNeeded();
    /// Changes the marker, so the shell starts a frame (and takes in the
    /// input queued before it), without waiting for it.
    void requestFrame();
    /// requestFrame(), then waits until the screen shows the marker's change;
    /// false when it does not within `timeout`. True at once where no marker
    /// is needed.
    bool waitForFreshFrame(std::chrono::milliseconds timeout);
    /// `image`, grabbed from the root at `origin`, with the marker's two
    /// pixels given the colour of the pixel right of them, so grabs of a still
    /// screen compare equal whatever the marker shows.
    void hideMarker(QImage &image, const QPoint &origin) const;

private:
    Display *m_display;
    unsigned long m_dark;
    unsigned long m_litColour;
    int m_needed = -1; // unknown until asked
    unsigned long m_marker = 0;
    QPoint m_point;
    bool m_lit = false;
};

} // namespace ferrick::e2e
