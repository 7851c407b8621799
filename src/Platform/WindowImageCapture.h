#pragma once

#include <QImage>

#include <optional>

namespace ferrick::platform {

/// Takes a picture of one top-level window as it is drawn, also where other
/// windows cover it. Blocking: call it on one worker thread only (the
/// implementation keeps a connection of that thread).
class WindowImageCapture
{
public:
    virtual ~WindowImageCapture() = default;
    WindowImageCapture(const WindowImageCapture &) = delete;
    WindowImageCapture &operator=(const WindowImageCapture &) = delete;

    /// The window (with its decorations) scaled so its longer side is at most
    /// `maxPixel`; none when it is gone, not shown (iconified, on another
    /// desktop) or cannot be read.
    virtual std::optional<QImage> capture(quint64 window, int maxPixel) = 0;

    /// The window's own icon, `side` square: of the sizes it offers, the
    /// smallest at least that large (else the largest), scaled; none when it
    /// offers none or is gone.
    virtual std::optional<QImage> icon(quint64 window, int side)
    {
        (void)window;
        (void)side;
        return std::nullopt;
    }

protected:
    WindowImageCapture() = default;
};

} // namespace ferrick::platform
