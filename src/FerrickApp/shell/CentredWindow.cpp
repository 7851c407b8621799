#include "FerrickApp/shell/CentredWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace ferrick::app::CentredWindow {

namespace {

/// Of Ondrel's shown windows that stay above the others, the one that covers
/// most of `area`, other than `except`; none when none overlaps it.
QWindow *windowAbove(const QRect &area, const QWindow *except)
{
    QWindow *chosen = nullptr;
    qint64 chosenOverlap = 0;
    for (QWindow *candidate : QGuiApplication::topLevelWindows()) {
        if (candidate == except || !candidate->isVisible()
            || !candidate->flags().testFlag(Qt::WindowStaysOnTopHint))
            continue;
        const QRect overlap = candidate->geometry().intersected(area);
        const qint64 size = qint64(overlap.width()) * overlap.height();
        if (!overlap.isEmpty() && size > chosenOverlap) {
            chosen = candidate;
            chosenOverlap = size;
        }
    }
    return chosen;
}

} // namespace

void place(QWidget &window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
    }
}

void present(QWidget &window)
{
    place(window);
    window.winId(); // the platform window, which carries the transient parent
    QWindow *handle = window.windowHandle();
    // Chosen anew at each show: the hub may have opened or closed meanwhile.
    // The parent is read by the platform as the window is shown.
    if (handle && !window.isVisible())
        handle->setTransientParent(windowAbove(QRect(window.pos(), window.size()), handle));
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace ferrick::app::CentredWindow
