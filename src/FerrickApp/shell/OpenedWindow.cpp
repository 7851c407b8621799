#include "FerrickApp/shell/OpenedWindow.h"
#include "Platform/x11/OwnWindowActivation.h"

#include "Platform/x11/X11WindowHints.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <vector>

namespace ferrick::app::OpenedWindow {

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

/// Whether `candidate` may stand behind `window` as its parent: another of
/// Ondrel's shown windows, not a menu or tip, and not itself opened from
/// `window` (transients never form a loop).
bool canBeParent(const QWindow *candidate, const QWindow *window)
{
    if (!candidate || candidate == window || !candidate->isVisible())
        return false;
    const Qt::WindowType type = candidate->type();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
        return false;
    for (const QWindow *up = candidate; up; up = up->transientParent())
        if (up == window)
            return false;
    return true;
}

/// Of Ondrel's shown windows that stay above the others, the one that covers
/// most of `area`, other than `window`; none when none overlaps it.
QWindow *windowAbove(const QRect &area, const QWindow *window)
{
    QWindow *chosen = nullptr;
    qint64 chosenOverlap = 0;
    for (QWindow *candidate : QGuiApplication::topLevelWindows()) {
        if (!canBeParent(candidate, window) || !candidate->flags().testFlag(Qt::WindowStaysOnTopHint))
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

/// Names `parent` (or none) to the window manager on the shown `window`;
/// the window manager restacks it at once.
void writeParent(QWidget &window, const QWindow *parent)
{
    if (!onX11())
        return;
    // Qt's own request at the show (which removes the property for an
    // ordinary window) must reach the server before this one.
    platform::OwnWindowActivation::awaitToolkitRequests();
    platform::x11::X11WindowHints::setTransientFor(window.winId(), parent ? parent->winId() : 0);
}

/// Gives the shown `window` the parent `parent`, when that is not its parent yet.
void reparent(QWidget &window, QWindow *parent)
{
    QWindow *handle = window.windowHandle();
    if (!handle || handle->transientParent() == parent)
        return;
    handle->setTransientParent(parent);
    writeParent(window, parent);
    if (parent)
        window.raise();
}

/// Watches Ondrel's windows while an opened window shows: a stay-on-top one
/// that shows, grows or moves over it (the hub opening, or still growing to
/// its open size) becomes its parent, so it stays above whichever opened
/// first; when its parent hides, the covering window, or none, takes over.
class ParentWatch final : public QObject
{
public:
    static ParentWatch &instance()
    {
        static auto *watch = new ParentWatch(QCoreApplication::instance());
        return *watch;
    }

    void remove(QWidget &window)
    {
        std::erase_if(m_shown, [&](const QPointer<QWidget> &shown) { return !shown || shown == &window; });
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
        for (const QPointer<QWidget> &shown : m_shown) {
            QWindow *handle = shown->windowHandle();
            if (!handle || handle == changed)
                continue;
            const QRect area(shown->pos(), shown->size());
            if (type == QEvent::Hide) {
                if (handle->transientParent() == changed)
                    reparent(*shown, windowAbove(area, handle));
            } else if (changed->flags().testFlag(Qt::WindowStaysOnTopHint) && canBeParent(changed, handle)) {
                if (QWindow *above = windowAbove(area, handle); above && above != handle->transientParent())
                    reparent(*shown, above);
            }
        }
        return false;
    }

private:
    using QObject::QObject;
    std::vector<QPointer<QWidget>> m_shown;
};

/// Marks a window that stands alone on purpose (for the report).
const char *const standsAloneProperty = "ondrelStandsAlone";

/// Names the windows that show in front of nothing while the person acts in
/// another of Ondrel's windows.
class OpenedBehindReport final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow() || widget->testAttribute(Qt::WA_DontShowOnScreen)
            || widget->property(standsAloneProperty).toBool())
            return false;
        const Qt::WindowType type = widget->windowType();
        if ((type != Qt::Window && type != Qt::Dialog) || widget->windowFlags().testFlag(Qt::FramelessWindowHint))
            return false;
        const QWindow *handle = widget->windowHandle();
        QWindow *focus = QGuiApplication::focusWindow();
        if (!handle || !canBeParent(focus, handle))
            return false;
        if (!handle->transientParent()) {
            report(*widget, focus->title(), QString());
            return false;
        }
        // Once shown: the window manager must have been told the parent too.
        if (onX11())
            QTimer::singleShot(0, widget, [widget, opener = focus->title()] {
                const QWindow *parent = widget->windowHandle() ? widget->windowHandle()->transientParent() : nullptr;
                if (!widget->isVisible() || !parent)
                    return;
                platform::OwnWindowActivation::awaitToolkitRequests();
                if (platform::x11::X11WindowHints::transientFor(widget->winId()) != parent->winId())
                    report(*widget, opener, QStringLiteral(" (the window manager was not told)"));
            });
        return false;
    }

private:
    static void report(const QWidget &window, const QString &opener, const QString &why)
    {
        fprintf(stderr, "Ondrel: window \"%s\" (%s) opened from \"%s\" %s%s\n", qPrintable(window.windowTitle()),
                window.metaObject()->className(), qPrintable(opener), openedBehindNotice, qPrintable(why));
        fflush(stderr);
    }
};

} // namespace

void reportWindowsOpenedBehind()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(new OpenedBehindReport(application));
}

QWindow *openerOf(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    if (QWindow *focus = QGuiApplication::focusWindow(); canBeParent(focus, handle))
        return focus;
    return windowAbove(QRect(window.pos(), window.size()), handle);
}

void show(QWidget &window)
{
    window.setProperty(standsAloneProperty, false);
    window.winId(); // the platform window, which carries the transient parent
    QWindow *handle = window.windowHandle();
    const bool opening = !window.isVisible();
    // Chosen anew at each show: the person may act in another window by now,
    // and the hub may have opened or closed meanwhile.
    QWindow *parent = opening && handle ? openerOf(window) : nullptr;
    if (opening && handle)
        handle->setTransientParent(parent);
    window.show();
    if (parent)
        writeParent(window, parent);
    window.raise();
    platform::OwnWindowActivation::activate(window);
    if (QCoreApplication::instance())
        ParentWatch::instance().add(window);
}

void standAlone(QWidget &window)
{
    window.setProperty(standsAloneProperty, true);
    if (QCoreApplication::instance())
        ParentWatch::instance().remove(window);
    QWindow *handle = window.windowHandle();
    if (!handle || !handle->transientParent())
        return;
    handle->setTransientParent(nullptr);
    if (window.isVisible())
        writeParent(window, nullptr);
}

} // namespace ferrick::app::OpenedWindow
