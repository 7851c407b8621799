/*
 * Spins a local event loop that a repeating 8 ms check or a one-shot limit ends, whichever comes
 * first.
 */
#include "FerrickApp/shell/ShownWindowsPresenter.h"

#include <QEventLoop>
#include <QTimer>

namespace ferrick::app {

void presentShownWindows(std::chrono::milliseconds bound, const std::function<bool()> &arrived)
{
    if (arrived())
        return;
    QEventLoop loop;
    QTimer frame;
    frame.setInterval(std::chrono::milliseconds(8));
    QObject::connect(&frame, &QTimer::timeout, &loop, [&] {
        if (arrived())
            loop.quit();
    });
    frame.start();
    // The loop is the timer's context object, so a shot still pending on return is dropped.
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}

} // namespace ferrick::app
