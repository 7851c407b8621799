#pragma once

#include "Platform/WindowImageCapture.h"

#include <QByteArray>

#include <unordered_set>

typedef struct _XDisplay Display;

namespace ferrick::platform {

/// Window pictures on X11. With the Composite extension the window manager's
/// frame of the window is redirected (automatic: the server still draws it,
/// a compositing manager keeps working) and kept so, and its pixmap is read,
/// so a covered window gives its own pixels with or without a compositing
/// manager. Without Composite the frame is read from the screen (covered
/// parts show what covers them). The connection is opened on first use, on
/// the calling thread, with errors trapped.
class X11CompositeWindowCapture final : public WindowImageCapture
{
public:
    /// `settleSeconds`: how long a window redirected for the first time is
    /// given to draw itself into its new pixmap.
    explicit X11CompositeWindowCapture(const QByteArray &displayName = {}, double settleSeconds = 0.15);
    ~X11CompositeWindowCapture() override;

    std::optional<QImage> capture(quint64 window, int maxPixel) override;
    /// Domain "X11" with the X error code (0: the server gave no image), or
    /// "X11 connection" when the display could not be opened.
    std::optional<WindowCaptureFailure> lastFailure() const override { return m_lastFailure; }
    /// From `_NET_WM_ICON` (width, height, then ARGB rows; several sizes in a row).
    std::optional<QImage> icon(quint64 window, int side) override;
    /// Picks and converts one icon of a `_NET_WM_ICON` value; none when it is malformed.
    static std::optional<QImage> pickIcon(const unsigned long *values, std::size_t count, int side);
    /// The picture's size for a window of `window` pixels: its longer side at
    /// most `maxPixel`, never larger than the window, each side at least 1
    /// (so a `maxPixel` of 0 or less gives 1 x 1).
    static QSize thumbnailSize(QSize window, int maxPixel);
    bool hasComposite() const { return m_hasComposite; }

private:
    bool open();

    QByteArray m_displayName;
    double m_settleSeconds;
    Display *m_display = nullptr;
    bool m_opened = false;
    bool m_hasComposite = false;
    std::unordered_set<unsigned long> m_redirected;
    std::optional<WindowCaptureFailure> m_lastFailure;
};

} // namespace ferrick::platform
