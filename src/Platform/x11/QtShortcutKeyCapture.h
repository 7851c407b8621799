#pragma once

#include "Platform/ShortcutKeyCapture.h"
#include "Platform/x11/X11KeyTranslation.h"

#include <QObject>

#include <memory>

namespace ferrick::platform {

/// The recorder's key capture on X11: one event filter over the application,
/// installed only while a capture is held. Keys are named by position through
/// the X11 key table (the event's native scan code is the X keycode, its native
/// modifiers the X state), like the stored shortcuts. Grabbed chords reach it
/// too, because a listening recorder suspends the router's swallowing and the
/// grab then replays the key to the focused window: Ondrel's panel.
class QtShortcutKeyCapture final : public QObject, public ShortcutKeyCapture
{
    Q_OBJECT

public:
    /// `masks` says which X modifier bits are Alt, Super and NumLock.
    explicit QtShortcutKeyCapture(const X11ModifierMasks &masks = {}, QObject *parent = nullptr);
    ~QtShortcutKeyCapture() override;

    core::Subscription capture(std::function<void(const CapturedKeyPress &)> handler) override;
    bool isCapturing() const { return m_installed; }

    /// What a key press becomes; nothing for a modifier key alone. Pure.
    static std::optional<CapturedKeyPress> translate(unsigned x11Keycode, unsigned x11State, const QString &text,
                                                     const X11ModifierMasks &masks);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void release(std::uint64_t generation);

    X11ModifierMasks m_masks;
    std::function<void(const CapturedKeyPress &)> m_handler;
    std::uint64_t m_generation = 0;
    bool m_installed = false;
    std::shared_ptr<QtShortcutKeyCapture *> m_alive;
};

} // namespace ferrick::platform
