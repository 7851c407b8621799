/*
 * Keeps two copies of one binding: a main-thread copy that the handler compares against, and a
 * locked copy shared with the claim that the router evaluates on its routing thread. Installing
 * stores the router's token, whose presence also serves as the installed flag. A claimed key-down
 * then reaches the handler, which filters it again before triggering.
 */
#include "FerrickCore/ClipboardHotkey.h"

#include "FerrickCore/SecureEventInputNotice.h"

#include <mutex>

namespace ferrick::core {

/// The copy of the binding that the routing thread reads, under its own lock.
class ClipboardHotkey::LiveBinding
{
public:
    explicit LiveBinding(HotkeyBinding value)
        : m_value(value)
    {
    }
    HotkeyBinding value() const
    {
        // Copied out under the lock, so a claim cannot combine the key code of one binding with
        // the modifiers of another.
        std::lock_guard guard(m_lock);
        return m_value;
    }
    void setValue(const HotkeyBinding &value)
    {
        std::lock_guard guard(m_lock);
        m_value = value;
    }

private:
    mutable std::mutex m_lock;
    HotkeyBinding m_value;
};

ClipboardHotkey::ClipboardHotkey(HotkeyBinding binding, SecureInputEnabledProbe secureInputEnabledProbe,
                                 FrontmostAppNameProbe frontmostAppNameProbe, HotkeyRouter &router,
                                 std::function<void()> onTrigger)
    : m_binding(binding)
    , m_liveBinding(std::make_shared<LiveBinding>(binding))
    , m_router(router)
    , m_onTrigger(std::move(onTrigger))
    , m_secureInputEnabledProbe(std::move(secureInputEnabledProbe))
    , m_frontmostAppNameProbe(std::move(frontmostAppNameProbe))
{
}

ClipboardHotkey::~ClipboardHotkey()
{
    uninstall();
}

void ClipboardHotkey::setBinding(const HotkeyBinding &binding)
{
    m_binding = binding;
    // The locked copy changes before the router gets the new chord, so a key-down of that chord
    // arriving straight afterwards already satisfies the claim.
    m_liveBinding->setValue(binding);
    if (m_subscription)
        m_router.setChords(*m_subscription, {binding.chord()});
}

HotkeyRouter::Claim ClipboardHotkey::claims(std::shared_ptr<LiveBinding> liveBinding)
{
    // The closure shares ownership of the live binding and holds no pointer to this object, so it
    // stays valid for as long as the router keeps it.
    return [liveBinding = std::move(liveBinding)](const HotkeyKeyEvent &event) {
        return event.kind == HotkeyKeyEvent::Kind::KeyDown
            && liveBinding->value().matches(event.keyCode, event.modifiers.rawValue);
    };
}

void ClipboardHotkey::install()
{
    if (m_subscription)
        return;
    // The handler runs on the main thread and is never called after
    // uninstall(), which the destructor performs, so `this` is safe here.
    m_subscription = m_router.subscribe(
        claims(m_liveBinding), {m_binding.chord()},
        [this](const HotkeyKeyEvent &event) {
            // Claim and handler run on different threads, so the binding may have changed in
            // between; the event is matched again against the current one.
            if (event.kind == HotkeyKeyEvent::Kind::KeyDown && !event.isRepeat
                && m_binding.matches(event.keyCode, event.modifiers.rawValue) && m_onTrigger)
                m_onTrigger();
        },
        [] {});
}

void ClipboardHotkey::uninstall()
{
    // The member is emptied before the router is called, so the destructor finds no token after an
    // explicit uninstall.
    if (auto token = std::exchange(m_subscription, std::nullopt))
        m_router.unsubscribe(*token);
}

std::optional<QString> ClipboardHotkey::secureInputNotice(const QString &shortcutName) const
{
    const bool enabled = m_secureInputEnabledProbe && m_secureInputEnabledProbe();
    const auto frontmost = m_frontmostAppNameProbe ? m_frontmostAppNameProbe() : std::nullopt;
    return SecureEventInputNotice::make(enabled, frontmost).notice(shortcutName);
}

} // namespace ferrick::core
