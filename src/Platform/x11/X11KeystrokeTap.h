#pragma once

#include "Platform/KeystrokeTap.h"

#include <QByteArray>

#include <deque>
#include <memory>
#include <mutex>
#include <set>

namespace ferrick::platform {

class MainQueue;

/// The key presses Ondrel posted itself, so the tap can leave them out: X
/// events carry no sender mark, so the typer notes each keycode it presses
/// and the tap drops a press matching the oldest note (notes expire after a
/// second) and every press of a spare keycode the typer gave a character.
/// Safe from any thread.
class SyntheticKeyLedger
{
public:
    using Clock = std::function<double()>;
    explicit SyntheticKeyLedger(Clock monotonicSeconds = {});

    void notePosted(unsigned keycode);
    void noteSpareKeycode(unsigned keycode);
    /// Whether a press of `keycode` seen now is one Ondrel posted (its note is used up).
    bool takeIfOwn(unsigned keycode);

    static constexpr double expirySeconds = 1.0;

private:
    Clock m_now;
    std::mutex m_mutex;
    std::deque<std::pair<unsigned, double>> m_posted;
    std::set<unsigned> m_spare;
};

/// Key and pointer presses of the whole X display through RECORD on a thread
/// of its own (two connections of its own), each handed to the main queue.
/// The text of a key is its keysym at the keyboard's locked group and the
/// level its modifiers pick.
class X11KeystrokeTap final : public KeystrokeTap
{
public:
    X11KeystrokeTap(MainQueue &mainQueue, std::shared_ptr<SyntheticKeyLedger> ledger, const QByteArray &displayName = {});
    ~X11KeystrokeTap() override;

    bool start(std::function<void(const TappedKey &)> onKey, std::function<void()> onPointerPress) override;
    void stop() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

/// Types through XTest on a connection of its own: Backspace, and each
/// character on the key and level that type it in the locked group, else on
/// a spare keycode given that character (kept for later runs, given back when
/// the typer ends, since a program may read the mapping after the press).
/// Each press types exactly its character whatever the person holds: held
/// modifier keys are let go first, and Caps Lock is unlocked for the run.
class XTestKeyTyper final : public KeyTyper
{
public:
    explicit XTestKeyTyper(std::shared_ptr<SyntheticKeyLedger> ledger, const QByteArray &displayName = {});
    ~XTestKeyTyper() override;

    bool isAvailable() const override;
    bool pressBackspace() override;
    bool type(const QString &character) override;
    /// Locks Caps Lock again when the run unlocked it.
    void endRun() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ferrick::platform
