#pragma once

#include <atomic>
#include <cstdint>

namespace ferrick::platform {

/// Ondrel's own holds on the whole keyboard: an open menu of its own, the
/// window switcher while it takes every key. While one lasts a chord's passive
/// grab never fires, just as under another program's grab, so the hotkey
/// transport asks here: a chord pressed meanwhile still reaches its shortcut
/// and is never taken for another program holding the keyboard. Any thread.
class OwnKeyboardHolds
{
public:
    /// The holds of this process, which every holder of Ondrel's reports to.
    static OwnKeyboardHolds &process();

    bool isHeld() const { return m_count.load() > 0; }
    /// Grows with every hold that begins or ends: a reader that last saw
    /// another number may have missed a hold.
    std::uint64_t changes() const { return m_changes.load(); }

private:
    friend class OwnKeyboardHold;
    void begin();
    void end();

    std::atomic<int> m_count{0};
    std::atomic<std::uint64_t> m_changes{0};
};

/// One holder's part in OwnKeyboardHolds: held between set(true) and
/// set(false) or its end. One thread at a time.
class OwnKeyboardHold
{
public:
    explicit OwnKeyboardHold(OwnKeyboardHolds &holds = OwnKeyboardHolds::process())
        : m_holds(holds)
    {
    }
    ~OwnKeyboardHold() { set(false); }
    OwnKeyboardHold(const OwnKeyboardHold &) = delete;
    OwnKeyboardHold &operator=(const OwnKeyboardHold &) = delete;

    void set(bool held);
    bool isHeld() const { return m_held; }

private:
    OwnKeyboardHolds &m_holds;
    bool m_held = false;
};

} // namespace ferrick::platform
