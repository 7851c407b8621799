#include "FerrickApp/shell/CentredWindow.h"
#include "Platform/x11/OwnWindowActivation.h"

#include "Platform/x11/X11WindowHints.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <vector>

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

/// Makes `window` transient for the stay-on-top window that covers it, when
/// that is not its parent yet. While it shows, the property is written on the
/// window itself: the window manager restacks it at once.
void keepAboveCoveringWindow(QWidget &window)
{
    QWindow *handle = window.windowHandle();
    if (!handle)
        return;
    QWindow *above = windowAbove(QRect(window.pos(), window.size()), handle);
    if (!above || above == handle->transientParent())
        return;
    handle->setTransientParent(above);
    if (window.isVisible() && QGuiApplication::platformName() == QLatin1String("xcb")) {
        platform::x11::X11WindowHints::setTransientFor(window.winId(), above->winId());
        window.raise();
    }
}

/// Watches Ondrel's stay-on-top windows while a presented window shows: one
/// that shows, grows or moves over it (the hub opening, or still growing to
/// its open size) becomes its parent, so it stays above whichever opened first.
class CoveringWatch final : public QObject
{
public:
    static CoveringWatch &instance()
    {
        static auto *watch = new CoveringWatch(QCoreApplication::instance());
        return *watch;
    }

    void add(QWidget &window)
    {
        for (const QPointer<QWidget> &shown : m_shown)
            if (shown == &window)
                return;
        m_shown.emplace_back(&window);
        if (m_shown.size() == 1)
            QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::Move && type != QEvent::Hide)
            return false;
        auto *changed = qobject_cast<QWindow *>(watched);
        if (!changed)
            return false;
        std::erase_if(m_shown, [](const QPointer<QWidget> &shown) { return !shown || !shown->isVisible(); });
        if (m_shown.empty()) {
            QCoreApplication::instance()->removeEventFilter(this);
            return false;
        }
        if (type != QEvent::Hide && changed->flags().testFlag(Qt::WindowStaysOnTopHint))
            for (const QPointer<QWidget> &shown : m_shown)
                if (shown->windowHandle() != changed)
                    keepAboveCoveringWindow(*shown);
        return false;
    }

private:
    using QObject::QObject;
    std::vector<QPointer<QWidget>> m_shown;
};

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
    platform::OwnWindowActivation::activate(window);
    if (QCoreApplication::instance())
        CoveringWatch::instance().add(window);
}

} // namespace ferrick::app::CentredWindow
