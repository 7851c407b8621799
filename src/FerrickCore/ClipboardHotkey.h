#pragma once

#include "FerrickCore/HotkeyBinding.h"
#include "FerrickCore/HotkeyRouter.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::core {

/// Puts one feature's global shortcut into service (despite the name, every
/// feature shortcut uses it): subscribes to the router, claims exactly its
/// chord (auto-repeats too, so they stay swallowed) and calls `onTrigger` on
/// the main thread once per press. Main thread only; the router must outlive it.
class ClipboardHotkey final
{
public:
    using SecureInputEnabledProbe = std::function<bool()>;
    using FrontmostAppNameProbe = std::function<std::optional<QString>()>;

    /// Installs nothing. Empty probes answer "Secure Input off" and "no front
    /// application".
    ClipboardHotkey(HotkeyBinding binding, SecureInputEnabledProbe secureInputEnabledProbe,
                    FrontmostAppNameProbe frontmostAppNameProbe, HotkeyRouter &router, std::function<void()> onTrigger);
    /// Uninstalls: a destroyed shortcut must not keep taking its chord.
    ~ClipboardHotkey();

    ClipboardHotkey(const ClipboardHotkey &) = delete;
    ClipboardHotkey &operator=(const ClipboardHotkey &) = delete;

    const HotkeyBinding &binding() const { return m_binding; }
    /// Takes effect for the very next key-down on the routing thread; while
    /// installed the router's transports take the new chord instead of the old.
    void setBinding(const HotkeyBinding &binding);

    /// Subscribes once; a second call does nothing.
    void install();
    /// Unsubscribes once; a second call does nothing.
    void uninstall();
    bool isInstalled() const { return m_subscription.has_value(); }

    /// The claim used for a live binding: a key-down (repeats included) whose key
    /// code and reduced modifiers equal the binding's. Safe on any thread.
    class LiveBinding;
    static HotkeyRouter::Claim claims(std::shared_ptr<LiveBinding> liveBinding);

    /// Nothing while Secure Input is off; otherwise a sentence saying that the
    /// shortcut named `shortcutName` is paused and naming the likely culprit.
    std::optional<QString> secureInputNotice(const QString &shortcutName) const;

private:
    HotkeyBinding m_binding;
    std::shared_ptr<LiveBinding> m_liveBinding;
    HotkeyRouter &m_router;
    std::optional<HotkeyRouter::Token> m_subscription;
    std::function<void()> m_onTrigger;
    SecureInputEnabledProbe m_secureInputEnabledProbe;
    FrontmostAppNameProbe m_frontmostAppNameProbe;
};

} // namespace ferrick::core
