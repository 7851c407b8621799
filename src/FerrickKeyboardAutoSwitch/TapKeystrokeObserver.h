#pragma once

#include "FerrickKeyboardAutoSwitch/KeystrokeObserving.h"
#include "FerrickKeyboardAutoSwitch/SyntheticInputInjecting.h"
#include "FerrickCoreTypes/Signal.h"
#include "Platform/MainQueue.h"

#include <memory>
#include <optional>

namespace ferrick::platform {
class KeystrokeTap;
class KeyTyper;
struct TappedKey;
} // namespace ferrick::platform

namespace ferrick::autoswitch {

/// The program in front when a key is pressed.
struct FrontTarget {
    qint32 pid = 0;
    /// Its desktop-entry id; none without an entry.
    std::optional<QString> desktopID;
    /// The entry's `Categories` value.
    std::optional<QString> categories;
};

/// The key presses of the whole desktop through a `KeystrokeTap`, each marked
/// with the program in front. It waits for the Input Monitoring grant: while
/// not granted it looks again every second and listens once it is; a grant
/// withdrawn while it listens stops the tap at once, and it waits again. Pointer
/// presses count focus changes. Another program's keyboard grab is noticed
/// only from a shortcut's chord, too late to guard typing, so a key typed while
/// a password field has the focus is dropped here and never reaches the
/// auto-switch, and the next key starts a new word. Main thread only.
class TapKeystrokeObserver final : public KeystrokeObserving
{
public:
    struct Inputs {
        platform::KeystrokeTap &tap;
        platform::MainQueue &mainQueue;
        /// Whether key presses may be observed now (the Input Monitoring grant).
        std::function<bool()> mayListen;
        std::function<FrontTarget()> front;
        /// Whether a password field has the focus now; none: never.
        std::function<bool()> inPasswordField = {};
        /// Subscribes to changes of the grants, so that `mayListen` is asked
        /// again; none: only while waiting is it asked.
        std::function<core::Subscription(std::function<void()>)> observeGrants = {};
    };

    explicit TapKeystrokeObserver(Inputs inputs);
    ~TapKeystrokeObserver() override;

    void setOnKey(std::function<void(const KeyEvent &)> onKey) override { m_onKey = std::move(onKey); }
    bool isInjecting() const override { return m_injecting; }
    void setInjecting(bool injecting) override { m_injecting = injecting; }
    void start() override;
    void stop() override;

    bool isListening() const { return m_listening; }
    quint64 focusGeneration() const { return m_focusGeneration; }
    /// The event a tapped key becomes, with the front program's marks.
    static KeyEvent keyEvent(const platform::TappedKey &key, const FrontTarget &front, quint64 focusGeneration);

private:
    void tryListening();
    void grantsChanged();
    void deliver(const platform::TappedKey &key);

    Inputs m_inputs;
    std::function<void(const KeyEvent &)> m_onKey;
    bool m_injecting = false;
    bool m_started = false;
    bool m_listening = false;
    bool m_waitLogged = false;
    quint64 m_focusGeneration = 0;
    platform::ScheduledTask m_retry;
    core::Subscription m_grants;
    std::shared_ptr<TapKeystrokeObserver *> m_alive;
};

/// Rewrites through a `KeyTyper`: refuses at once without the Accessibility
/// grant, else Backspaces then each character, asking before every press.
/// The presses follow each other without a pause: the typer hands each one to
/// the display server before the next, which keeps them in order.
class TypingSyntheticInput final : public SyntheticInputInjecting
{
public:
    TypingSyntheticInput(platform::KeyTyper &typer, std::function<bool()> mayPost);

    bool isTrusted() const override;
    bool replace(int backspaceCount, const QString &insert, const std::function<bool()> &shouldContinue) override;

private:
    platform::KeyTyper &m_typer;
    std::function<bool()> m_mayPost;
};

} // namespace ferrick::autoswitch
