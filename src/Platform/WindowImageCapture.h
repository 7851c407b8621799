#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace ferrick::platform {

/// Why a window that was there could not be read: the facility and its error code.
struct WindowCaptureFailure {
    QString domain;
    qint64 code = 0;
    friend bool operator==(const WindowCaptureFailure &, const WindowCaptureFailure &) = default;
};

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
    /// Why the last capture() gave no picture of a window that was shown (the
    /// display refused, the read failed); none after a picture, or when the
    /// window was gone or not shown, which is no fault.
    virtual std::optional<WindowCaptureFailure> lastFailure() const { return std::nullopt; }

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
