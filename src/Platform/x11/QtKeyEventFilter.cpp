#include "Platform/x11/QtKeyEventFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace ferrick::platform {

QtKeyEventFilter::QtKeyEventFilter(QObject *parent)
    : QObject(parent)
{
}

QtKeyEventFilter::~QtKeyEventFilter()
{
    remove();
}

bool QtKeyEventFilter::install(HotkeyEventTransport::Handler handler, const X11ModifierMasks &masks)
{
    auto *application = QCoreApplication::instance();
    if (!application)
        return false;
    m_handler = std::move(handler);
    m_masks = masks;
    if (!m_installed)
        application->installEventFilter(this);
    m_installed = true;
    return true;
}

void QtKeyEventFilter::remove()
{
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_installed = false;
    m_handler = nullptr;
    m_swallowedPresses.clear();
}

bool QtKeyEventFilter::filterKeyEvent(const QKeyEvent &event)
{
    if (!m_handler || event.nativeScanCode() == 0)
        return false;
    const bool isPress = event.type() == QEvent::KeyPress;
    if (!isPress && event.type() != QEvent::KeyRelease)
        return false;
    const unsigned keycode = event.nativeScanCode();
    // Where the server does not report detectable auto-repeat, Qt pairs each
    // repeated press with a release marked as a repeat. The key is still held:
    // routing that release as a key-up would end a held shortcut early. It
    // stays with its press instead (kept while the presses are swallowed).
    if (!isPress && event.isAutoRepeat())
        return m_swallowedPresses.contains(keycode);
    const auto translated =
        X11KeyTranslation::keyEvent(isPress, keycode, event.nativeModifiers(), isPress && event.isAutoRepeat(), m_masks,
                                    std::uint32_t(event.timestamp()));
    if (!translated)
        return false;
    // The handler may remove this filter (the router upgrading to the active
    // transport), so it runs from a copy.
    const auto handler = m_handler;
    const bool swallowed = handler(*translated) == core::HotkeyDisposition::Swallow;
    if (isPress && swallowed)
        m_swallowedPresses.insert(keycode);
    else if (!isPress || !event.isAutoRepeat())
        m_swallowedPresses.erase(keycode);
    return swallowed;
}

bool QtKeyEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    // A key event reaches the native window first and is then passed on to the
    // focused widget and its parents; the window is the one place it is seen
    // exactly once, and swallowing it there keeps it from every widget.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType())
        return filterKeyEvent(*static_cast<QKeyEvent *>(event));
    return false;
}

} // namespace ferrick::platform
