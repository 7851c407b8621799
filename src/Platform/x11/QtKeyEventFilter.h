#pragma once

#include "Platform/HotkeyEventTransport.h"
#include "Platform/x11/X11KeyTranslation.h"

#include <QObject>

#include <unordered_set>

class QKeyEvent;

namespace ferrick::platform {

/// Key events inside Ondrel's own windows, through one event filter over the
/// application: each key press and release is translated through the X11 key
/// table (its native scan code is the X keycode, its native modifiers the X
/// state) and handed to the handler on the main thread; a `Swallow` answer
/// keeps the event from the window. Keys the table does not know pass
/// untouched. The filter is on the application only while installed.
class QtKeyEventFilter final : public QObject
{
    Q_OBJECT

public:
    explicit QtKeyEventFilter(QObject *parent = nullptr);
    ~QtKeyEventFilter() override;

    /// Installs the filter (replacing an earlier handler). `masks` says which X
    /// modifier bits are Alt, Super and NumLock. False when there is no
    /// application object to install on.
    bool install(HotkeyEventTransport::Handler handler, const X11ModifierMasks &masks = {});
    /// Removes the filter and forgets the handler. Idempotent.
    void remove();
    bool isInstalled() const { return m_installed; }

    /// Routes one key event as a window receives it; true when the handler
    /// swallowed it. Without a handler, or for an event the key table does not
    /// know (or that carries no native scan code), nothing is routed.
    bool filterKeyEvent(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HotkeyEventTransport::Handler m_handler;
    X11ModifierMasks m_masks;
    bool m_installed = false;
    std::unordered_set<unsigned> m_swallowedPresses; // X keycodes whose last press was swallowed
};

} // namespace ferrick::platform
