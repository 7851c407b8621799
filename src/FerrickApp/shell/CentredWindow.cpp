/*
 * Centres a window on the primary screen and can then show it, moving it before the show so that
 * it is already in place when it appears.
 */
#include "FerrickApp/shell/CentredWindow.h"

#include "FerrickApp/shell/OpenedWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ferrick::app::CentredWindow {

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
    OpenedWindow::show(window);
}

} // namespace ferrick::app::CentredWindow
