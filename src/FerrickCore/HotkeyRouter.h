#pragma once

#include "FerrickCoreTypes/HotkeyChord.h"
#include "FerrickCoreTypes/HotkeyDisposition.h"
#include "FerrickCoreTypes/HotkeyKeyEvent.h"

#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

namespace ferrick::platform {
class HotkeyEventTransport;
class MainQueue;
} // namespace ferrick::platform

namespace ferrick::core {

/// The process's router of global shortcuts. Subscribers register a claim and
/// a handler; each key-down is offered to every claim on the transport's
/// thread, a claimed key-down is swallowed (unless a shortcut recorder
/// suspended swallowing) and delivered to its claimers on the main thread, its
/// key-up is swallowed and delivered to every subscriber, and modifier changes
/// reach every subscriber and are never swallowed.
///
/// The transports start when the first subscriber arrives and stop when the
/// last one leaves. Every member except the swallowing controls is used on the
/// main thread only. The main queue must outlive the router.
class HotkeyRouter final
{
public:
    /// A subscription handle; equal when the ids are equal.
    struct Token {
        QUuid id;
        bool operator==(const Token &) const = default;
    };

    /// Called on the routing thread for every key-down; must be cheap and read
    /// only thread-safe state.
    using Claim = std::function<bool(const HotkeyKeyEvent &)>;
    using Handle = std::function<void(const HotkeyKeyEvent &)>;
    using Interrupted = std::function<void()>;

    /// `activeTransport` is the preferred one (the one that can swallow keys
    /// for every application); `fallbackTransport` runs while it cannot start.
    /// Either may be null (then it never runs). Nothing is started here.
    HotkeyRouter(std::unique_ptr<platform::HotkeyEventTransport> activeTransport,
                 std::unique_ptr<platform::HotkeyEventTransport> fallbackTransport,
                 platform::MainQueue &mainQueue);
    /// Stops whatever transport runs; deliveries still queued do nothing.
    ~HotkeyRouter();

    HotkeyRouter(const HotkeyRouter &) = delete;
    HotkeyRouter &operator=(const HotkeyRouter &) = delete;

    /// Subscribes. `chords` lists the key code + modifier pairs the claim can
    /// accept; transports that must take a chord in advance (X11 grabs) take
    /// these. `handle` and `interrupted` run on the main thread. The first
    /// subscriber starts the transports.
    Token subscribe(Claim claims, std::vector<HotkeyChord> chords, Handle handle, Interrupted interrupted = {});

    /// Replaces the chords of a subscription (after its binding changed).
    /// Unknown tokens are ignored.
    void setChords(const Token &token, std::vector<HotkeyChord> chords);

    /// Ends a subscription; an unknown token does nothing. The last one stops
    /// the transports and forgets the swallowed keys. Safe inside a delivery.
    void unsubscribe(const Token &token);

    /// Suspends swallowing (nestable) while a shortcut recorder listens; claimed
    /// key-downs are still delivered but pass through. Safe from any thread.
    void suspendSwallowing();
    /// Undoes one suspendSwallowing(); an unmatched call leaves the count at 0.
    void resumeSwallowing();
    bool isSwallowingSuspended() const;

    /// A shortcut recorder took the key press made at `serverTime` (the
    /// display server's time, HotkeyKeyEvent::time): that press and the ones
    /// made up to `recordedPressReach` before it reach no claim and pass
    /// through, whenever a transport routes them. A transport that runs late
    /// would otherwise judge the recorded press by the shortcut just recorded
    /// and act on it. Presses without a time are not affected; the mark
    /// lapses once a press made well after it is routed. Safe from any thread.
    void skipPressesUpTo(std::uint32_t serverTime);
    static constexpr std::uint32_t recordedPressReach = 30'000;

    /// True while the active transport carries the events; only then does
    /// swallowing keep a key from other applications.
    bool isExclusive() const;
    /// True while the fallback transport runs.
    bool isFallbackRunning() const;

private:
    class RouteCore;
    struct Impl;

    std::shared_ptr<Impl> m_impl;
};

} // namespace ferrick::core
