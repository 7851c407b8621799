#include "FerrickCore/HotkeyRouter.h"

#include "Platform/HotkeyEventTransport.h"
#include "Platform/MainQueue.h"

#include <QHash>

#include <algorithm>
#include <cassert>
#include <mutex>
#include <set>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace ferrick::core {

namespace {

struct EventDelivery {
    HotkeyKeyEvent event;
    std::vector<HotkeyRouter::Token> tokens;
};
struct InterruptDelivery {
    std::vector<HotkeyRouter::Token> tokens;
};
using Delivery = std::variant<EventDelivery, InterruptDelivery>;

// Which transport an event came through. Both carry events only around the
// hand-over from the fallback to the active transport, when the two can see
// the same key.
enum class Path { Active, Fallback };

} // namespace

/// The routing state, answered on whatever thread the transport calls from.
/// The lock is never held while a claim or the sink runs.
class HotkeyRouter::RouteCore
{
public:
    using Sink = std::function<void(Delivery)>;

    explicit RouteCore(Sink sink)
        : m_sink(std::move(sink))
    {
    }

    void add(const Token &token, Claim claim)
    {
        auto shared = std::make_shared<const Claim>(std::move(claim));
        std::lock_guard lock(m_lock);
        m_order.push_back(token);
        m_claims.insert(token.id, std::move(shared));
    }

    void remove(const Token &token)
    {
        std::lock_guard lock(m_lock);
        std::erase(m_order, token);
        m_claims.remove(token.id);
    }

    void forgetSwallowedKeys()
    {
        std::lock_guard lock(m_lock);
        m_swallowedKeys.clear();
        m_heldKeys.clear();
        m_lastModifierChange.reset();
    }

    void suspend()
    {
        std::lock_guard lock(m_lock);
        ++m_suspensionCount;
    }

    void resume()
    {
        std::lock_guard lock(m_lock);
        m_suspensionCount = std::max(0, m_suspensionCount - 1);
    }

    bool isSuspended() const
    {
        std::lock_guard lock(m_lock);
        return m_suspensionCount > 0;
    }

    void skipPressesUpTo(std::uint32_t serverTime)
    {
        std::lock_guard lock(m_lock);
        m_recordedUpTo = serverTime;
    }

    HotkeyDisposition route(const HotkeyKeyEvent &event, Path path)
    {
        std::unique_lock lock(m_lock);
        switch (event.kind) {
        case HotkeyKeyEvent::Kind::KeyUp: {
            m_heldKeys.erase(event.keyCode);
            const bool wasSwallowed = m_swallowedKeys.erase(event.keyCode) > 0;
            if (!wasSwallowed)
                return HotkeyDisposition::PassThrough;
            auto tokens = m_order;
            lock.unlock();
            m_sink(EventDelivery{event, std::move(tokens)});
            return HotkeyDisposition::Swallow;
        }
        case HotkeyKeyEvent::Kind::FlagsChanged: {
            // The other transport's copy of the change just routed is not news.
            const bool isCopy = m_lastModifierChange && m_lastModifierChange->first != path
                && m_lastModifierChange->second == event.modifiers;
            m_lastModifierChange.emplace(path, event.modifiers);
            if (isCopy)
                return HotkeyDisposition::PassThrough;
            auto tokens = m_order;
            lock.unlock();
            m_sink(EventDelivery{event, std::move(tokens)});
            return HotkeyDisposition::PassThrough;
        }
        case HotkeyKeyEvent::Kind::KeyDown:
            break;
        }

        // A key cannot go down twice without going up: a fresh press of a key
        // that the other transport saw go down is that transport's press seen
        // again (the active transport has not seen it go down, so it calls its
        // first sight fresh), and counts as a repeat.
        bool isRepeat = event.isRepeat;
        if (!isRepeat) {
            const auto held = m_heldKeys.find(event.keyCode);
            if (held != m_heldKeys.end() && held->second != path)
                isRepeat = true;
            else
                m_heldKeys[event.keyCode] = path;
        }

        // The repeats of a swallowed key stay swallowed without asking the claims again.
        if (isRepeat && m_swallowedKeys.contains(event.keyCode))
            return HotkeyDisposition::Swallow;

        std::vector<std::pair<Token, std::shared_ptr<const Claim>>> candidates;
        candidates.reserve(m_order.size());
        for (const auto &token : m_order) {
            if (auto claim = m_claims.value(token.id))
                candidates.emplace_back(token, std::move(claim));
        }
        lock.unlock();

        // Every claim is asked: two subscribers may own the same chord.
        std::vector<Token> claimers;
        for (const auto &[token, claim] : candidates) {
            if ((*claim)(event))
                claimers.push_back(token);
        }
        if (claimers.empty())
            return HotkeyDisposition::PassThrough;

        lock.lock();
        // Asked after the claims: a recorder marks its press before the
        // shortcut it records changes, so a claim that already matched the
        // new chord finds the mark here.
        if (wasTakenByRecorder(event))
            return HotkeyDisposition::PassThrough;
        auto result = HotkeyDisposition::PassThrough;
        if (m_suspensionCount <= 0) {
            m_swallowedKeys.insert(event.keyCode);
            result = HotkeyDisposition::Swallow;
        }
        lock.unlock();

        if (!isRepeat)
            m_sink(EventDelivery{event, std::move(claimers)});
        return result;
    }

    void interrupt()
    {
        std::unique_lock lock(m_lock);
        m_swallowedKeys.clear();
        m_heldKeys.clear();
        m_lastModifierChange.reset();
        auto tokens = m_order;
        lock.unlock();
        m_sink(InterruptDelivery{std::move(tokens)});
    }

private:
    // Under m_lock. Server times wrap, so both distances are taken modulo 2^32.
    bool wasTakenByRecorder(const HotkeyKeyEvent &event)
    {
        if (!m_recordedUpTo || event.time == 0)
            return false;
        if (std::uint32_t(*m_recordedUpTo - event.time) <= HotkeyRouter::recordedPressReach)
            return true;
        // Made long after the recorded press: no copy of that press can still
        // be on its way, and an old mark must not catch presses once the
        // server's clock has wrapped round to it.
        if (std::uint32_t(event.time - *m_recordedUpTo) > HotkeyRouter::recordedPressReach)
            m_recordedUpTo.reset();
        return false;
    }

    mutable std::mutex m_lock;
    std::vector<Token> m_order;
    QHash<QUuid, std::shared_ptr<const Claim>> m_claims;
    std::unordered_set<std::uint16_t> m_swallowedKeys;
    // Keys whose press was routed and whose release was not yet, with the
    // transport the press came through; and the last modifier change routed.
    std::unordered_map<std::uint16_t, Path> m_heldKeys;
    std::optional<std::pair<Path, ModifierFlags>> m_lastModifierChange;
    int m_suspensionCount = 0;
    // The server time of the last press a shortcut recorder took.
    std::optional<std::uint32_t> m_recordedUpTo;
    const Sink m_sink;
};

struct HotkeyRouter::Impl : std::enable_shared_from_this<Impl> {
    struct Handlers {
        Handle handle;
        Interrupted interrupted;
        std::vector<HotkeyChord> chords;
    };

    Impl(std::unique_ptr<platform::HotkeyEventTransport> active,
         std::unique_ptr<platform::HotkeyEventTransport> fallback,
         platform::MainQueue &queue)
        : activeTransport(std::move(active))
        , fallbackTransport(std::move(fallback))
        , mainQueue(queue)
    {
    }

    std::unique_ptr<platform::HotkeyEventTransport> activeTransport;
    std::unique_ptr<platform::HotkeyEventTransport> fallbackTransport;
    platform::MainQueue &mainQueue;
    std::shared_ptr<RouteCore> core;
    QHash<QUuid, std::shared_ptr<const Handlers>> handlers;
    std::vector<Token> tokens;
    std::vector<HotkeyChord> claimedChords;
    bool fallbackRunning = false;
    bool isExclusive = false;

    void perform(const Delivery &delivery)
    {
        if (const auto *event = std::get_if<EventDelivery>(&delivery)) {
            for (const auto &token : event->tokens) {
                // Looked up now: a subscriber that left after the routing is
                // skipped. The copy keeps the handler alive while it runs,
                // even when it unsubscribes itself.
                if (auto found = handlers.value(token.id); found && found->handle)
                    found->handle(event->event);
            }
        } else {
            for (const auto &token : std::get<InterruptDelivery>(delivery).tokens) {
                if (auto found = handlers.value(token.id); found && found->interrupted)
                    found->interrupted();
            }
        }
    }

    bool startActive()
    {
        if (!activeTransport)
            return false;
        auto routeCore = core;
        return activeTransport->start(
            [routeCore](const HotkeyKeyEvent &event) { return routeCore->route(event, Path::Active); },
            [routeCore] { routeCore->interrupt(); });
    }

    void startTransports()
    {
        if (isExclusive)
            return;
        isExclusive = startActive();
        if (isExclusive || !fallbackTransport)
            return;
        std::weak_ptr<Impl> weak = weak_from_this();
        fallbackRunning = fallbackTransport->start(
            [weak](const HotkeyKeyEvent &event) {
                auto self = weak.lock();
                if (!self)
                    return HotkeyDisposition::PassThrough;
                return self->routeThroughFallback(event);
            },
            [weak] {
                if (auto self = weak.lock())
                    self->core->interrupt();
            });
    }

    // The fallback's handler, on the main thread: upgrade to the active
    // transport as soon as it can start. The event that triggered the upgrade
    // is still routed once, here, and so are the events the fallback had seen
    // but not handed on yet (the rest of a chord whose first key started the
    // upgrade): the active transport started after they happened.
    HotkeyDisposition routeThroughFallback(const HotkeyKeyEvent &event)
    {
        auto keepCore = core;
        if (!isExclusive) {
            isExclusive = startActive();
            if (!isExclusive)
                return keepCore->route(event, Path::Fallback);
        }
        std::vector<HotkeyKeyEvent> unhanded;
        if (fallbackRunning) {
            fallbackRunning = false;
            unhanded = fallbackTransport->stopHandingOver();
        }
        const auto answer = keepCore->route(event, Path::Fallback);
        for (const auto &later : unhanded)
            keepCore->route(later, Path::Fallback);
        return answer;
    }

    void stopTransports()
    {
        if (isExclusive && activeTransport)
            activeTransport->stop();
        if (fallbackRunning && fallbackTransport)
            fallbackTransport->stop();
        isExclusive = false;
        fallbackRunning = false;
        core->forgetSwallowedKeys();
    }

    void publishChords()
    {
        std::set<HotkeyChord> all;
        for (const auto &token : tokens) {
            if (auto found = handlers.value(token.id))
                all.insert(found->chords.begin(), found->chords.end());
        }
        std::vector<HotkeyChord> chords(all.begin(), all.end());
        if (chords == claimedChords)
            return;
        claimedChords = chords;
        if (activeTransport)
            activeTransport->setClaimedChords(std::move(chords));
    }
};

HotkeyRouter::HotkeyRouter(std::unique_ptr<platform::HotkeyEventTransport> activeTransport,
                           std::unique_ptr<platform::HotkeyEventTransport> fallbackTransport,
                           platform::MainQueue &mainQueue)
    : m_impl(std::make_shared<Impl>(std::move(activeTransport), std::move(fallbackTransport), mainQueue))
{
    std::weak_ptr<Impl> weak = m_impl;
    platform::MainQueue *queue = &mainQueue;
    m_impl->core = std::make_shared<RouteCore>([weak, queue](Delivery delivery) {
        queue->post([weak, delivery = std::move(delivery)] {
            if (auto impl = weak.lock())
                impl->perform(delivery);
        });
    });
}

HotkeyRouter::~HotkeyRouter()
{
    m_impl->stopTransports();
}

HotkeyRouter::Token HotkeyRouter::subscribe(Claim claims, std::vector<HotkeyChord> chords, Handle handle,
                                            Interrupted interrupted)
{
    const Token token{QUuid::createUuid()};
    m_impl->handlers.insert(token.id, std::make_shared<const Impl::Handlers>(
                                          Impl::Handlers{std::move(handle), std::move(interrupted), std::move(chords)}));
    m_impl->core->add(token, std::move(claims));
    const bool wasEmpty = m_impl->tokens.empty();
    m_impl->tokens.push_back(token);
    // The chords are in place before the transport starts, so it takes them at once.
    m_impl->publishChords();
    if (wasEmpty)
        m_impl->startTransports();
    return token;
}

void HotkeyRouter::setChords(const Token &token, std::vector<HotkeyChord> chords)
{
    auto found = m_impl->handlers.value(token.id);
    if (!found)
        return;
    auto updated = std::make_shared<Impl::Handlers>(*found);
    updated->chords = std::move(chords);
    m_impl->handlers.insert(token.id, std::move(updated));
    m_impl->publishChords();
}

void HotkeyRouter::unsubscribe(const Token &token)
{
    if (!m_impl->handlers.remove(token.id))
        return;
    m_impl->core->remove(token);
    std::erase(m_impl->tokens, token);
    m_impl->publishChords();
    if (m_impl->tokens.empty())
        m_impl->stopTransports();
}

void HotkeyRouter::suspendSwallowing()
{
    m_impl->core->suspend();
}

void HotkeyRouter::resumeSwallowing()
{
    m_impl->core->resume();
}

bool HotkeyRouter::isSwallowingSuspended() const
{
    return m_impl->core->isSuspended();
}

void HotkeyRouter::skipPressesUpTo(std::uint32_t serverTime)
{
    m_impl->core->skipPressesUpTo(serverTime);
}

bool HotkeyRouter::isExclusive() const
{
    return m_impl->isExclusive;
}

bool HotkeyRouter::isFallbackRunning() const
{
    return m_impl->fallbackRunning;
}

} // namespace ferrick::core
