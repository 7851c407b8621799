#include "Platform/x11/QtLocalEventMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

#include <utility>

namespace ferrick::platform {

QtLocalEventMonitor::QtLocalEventMonitor(QObject *parent)
    : QObject(parent)
{
}

QtLocalEventMonitor::~QtLocalEventMonitor()
{
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void QtLocalEventMonitor::updateFilter()
{
    const bool wanted = m_mouseDown.connectionCount() + m_menu.connectionCount() + m_escape.connectionCount() > 0;
    if (wanted == m_installed || !QCoreApplication::instance())
        return;
    if (wanted) {
        QCoreApplication::instance()->installEventFilter(this);
    } else {
        QCoreApplication::instance()->removeEventFilter(this);
        // Unwatched, a menu's end would go unseen: a later watch starts afresh.
        for (const QMetaObject::Connection &connection : std::as_const(m_shownMenus))
            disconnect(connection);
        m_shownMenus.clear();
    }
    m_installed = wanted;
}

template<typename Signal, typename Handler>
core::Subscription QtLocalEventMonitor::observe(Signal &signal, Handler handler)
{
    auto inner = std::make_shared<core::Subscription>(signal.connect(std::move(handler)));
    updateFilter();
    return core::Subscription([this, inner] {
        inner->reset();
        updateFilter();
    });
}

core::Subscription QtLocalEventMonitor::observeMouseDown(std::function<void(const LocalMouseEvent &)> handler)
{
    return observe(m_mouseDown, std::move(handler));
}

core::Subscription QtLocalEventMonitor::observeMenuTracking(std::function<void(bool)> handler)
{
    return observe(m_menu, std::move(handler));
}

core::Subscription QtLocalEventMonitor::interceptEscape(std::function<bool()> handler)
{
    return observe(m_escape, [handler = std::move(handler)](bool &swallowed) { swallowed = handler() || swallowed; });
}

bool QtLocalEventMonitor::escapeIsSwallowed() const
{
    bool swallowed = false;
    m_escape.emit(swallowed);
    return swallowed;
}

void QtLocalEventMonitor::menuShown(QObject *menu)
{
    if (m_shownMenus.contains(menu))
        return;
    // A menu deleted without a Hide (never shown through a window) still ends.
    m_shownMenus.insert(menu, connect(menu, &QObject::destroyed, this, [this, menu] { menuHidden(menu); }));
    m_menu.emit(true);
}

void QtLocalEventMonitor::menuHidden(QObject *menu)
{
    const auto it = m_shownMenus.constFind(menu);
    if (it == m_shownMenus.constEnd())
        return;
    disconnect(it.value());
    m_shownMenus.erase(it);
    m_menu.emit(false);
}

bool QtLocalEventMonitor::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A press reaches the native window first and then its widgets; the
        // window is the one place it is seen exactly once.
        if (watched->isWindowType()) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            int button = 1;
            if (mouse->button() == Qt::RightButton)
                button = 3;
            else if (mouse->button() == Qt::MiddleButton)
                button = 2;
            m_mouseDown.emit(LocalMouseEvent{button, static_cast<QWindow *>(watched),
                                             {mouse->position().x(), mouse->position().y()}});
        }
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // Asked at the first receiver that the press reaches (the shortcut
        // check, then the window), so that neither a shortcut nor a widget
        // takes a swallowed press; a press let through is asked again on its
        // way, with the same answer.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_escape.connectionCount() > 0
            && escapeIsSwallowed()) {
            event->accept();
            return true;
        }
        break;
    case QEvent::Show:
        if (qobject_cast<QMenu *>(watched))
            menuShown(watched);
        break;
    case QEvent::Hide:
        // Matched by the object, not its type: a menu destroyed while open
        // sends its Hide from the base destructor, where it is no menu any more.
        menuHidden(watched);
        break;
    default:
        break;
    }
    return false;
}

} // namespace ferrick::platform
