#include "Platform/x11/QtShortcutKeyCapture.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace ferrick::platform {

QtShortcutKeyCapture::QtShortcutKeyCapture(const X11ModifierMasks &masks, QObject *parent)
    : QObject(parent)
    , m_masks(masks)
    , m_alive(std::make_shared<QtShortcutKeyCapture *>(this))
{
}

QtShortcutKeyCapture::~QtShortcutKeyCapture()
{
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

core::Subscription QtShortcutKeyCapture::capture(std::function<void(const CapturedKeyPress &)> handler)
{
    m_handler = std::move(handler);
    const std::uint64_t generation = ++m_generation;
    if (!m_installed && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_installed = true;
    }
    return core::Subscription([alive = std::weak_ptr<QtShortcutKeyCapture *>(m_alive), generation] {
        if (const auto self = alive.lock())
            (*self)->release(generation);
    });
}

void QtShortcutKeyCapture::release(std::uint64_t generation)
{
    // An older capture's release must not end a newer one.
    if (generation != m_generation)
        return;
    m_handler = nullptr;
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_installed = false;
}

std::optional<CapturedKeyPress> QtShortcutKeyCapture::translate(unsigned x11Keycode, unsigned x11State,
                                                                const QString &text, const X11ModifierMasks &masks)
{
    CapturedKeyPress press;
    press.characters = text;
    press.modifiers = X11KeyTranslation::modifierFlags(x11State, masks).masked(core::ModifierFlags::shiftControlOptionCommand);
    if (const auto event = X11KeyTranslation::keyEvent(true, x11Keycode, x11State, false, masks)) {
        if (event->kind != core::HotkeyKeyEvent::Kind::KeyDown)
            return std::nullopt; // a modifier key on its own
        press.keyCode = event->keyCode;
        press.modifiers = event->modifiers.masked(core::ModifierFlags::shiftControlOptionCommand);
    }
    return press;
}

bool QtShortcutKeyCapture::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepting the override keeps in-window shortcuts (Ctrl+F, Ctrl+1 …)
        // from firing; the key press that follows is taken below.
        event->accept();
        return true;
    case QEvent::KeyRelease:
        return true;
    case QEvent::KeyPress: {
        // The window sees each key event once, before any widget.
        if (!watched->isWindowType())
            return true;
        const auto &key = *static_cast<QKeyEvent *>(event);
        if (key.isAutoRepeat() || !m_handler)
            return true;
        auto press = translate(key.nativeScanCode(), key.nativeModifiers(), key.text(), m_masks);
        if (press) {
            // On X11 an event's timestamp is the server's time of the key press.
            press->time = std::uint32_t(key.timestamp());
            const auto handler = m_handler; // the handler may end this capture
            handler(*press);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace ferrick::platform
