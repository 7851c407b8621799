#pragma once

#include "Platform/ChordOwnershipProbe.h"

#include <QByteArray>

#include <memory>

namespace ferrick::platform {

class MainQueue;
class SerialQueue;

/// Asks the X server on a queue of its own: a passive grab of the chord on the
/// root window from a connection of its own, which the server refuses with
/// BadAccess when another client holds it; a granted grab is released at once.
/// Never grabs the whole keyboard. Answers through the main queue.
class X11ChordOwnershipProbe final : public ChordOwnershipProbe
{
public:
    /// `displayName` empty means $DISPLAY. The main queue must outlive the probe.
    explicit X11ChordOwnershipProbe(MainQueue &mainQueue, QByteArray displayName = {});
    /// Waits for a probe in progress; answers not yet delivered are dropped.
    ~X11ChordOwnershipProbe() override;

    void probe(const core::HotkeyChord &chord, std::function<void(bool heldElsewhere)> done) override;

    /// The same question answered on the calling thread (blocks for one round trip).
    static bool isHeldElsewhere(const core::HotkeyChord &chord, const QByteArray &displayName = {});

private:
    MainQueue &m_mainQueue;
    QByteArray m_displayName;
    std::shared_ptr<bool> m_alive;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace ferrick::platform
