#pragma once

#include "FerrickCore/Observable.h"
#include "FerrickKeyboardAutoSwitch/AutoSwitchPolicy.h"
#include "FerrickKeyboardAutoSwitch/KeystrokeObserving.h"
#include "FerrickKeyboardAutoSwitch/SyntheticInputInjecting.h"

#include <memory>

namespace ferrick::platform {
class DefaultsStore;
class MainQueue;
} // namespace ferrick::platform
namespace ferrick::keyboard {
class KeyboardController;
}

namespace ferrick::autoswitch {

/// The auto-switch as the application sees it: two stored switches (auto-switch,
/// typo fix), the observer's key presses fed to the policy, and its decisions
/// carried out: the layout switched through the keyboard controller (so the
/// glance shows as for a manual switch) and, with typo fix, the word then
/// rewritten on the new layout. Alt+Backspace right after an automatic switch switches back. Main thread only.
class AutoSwitchController final
{
public:
    static inline const QString enabledKey = QStringLiteral("ferrick.autoswitch.enabled");
    static inline const QString typoFixEnabledKey = QStringLiteral("ferrick.autoswitch.typofix.enabled");

    struct Services {
        KeystrokeObserving &observer;
        keyboard::KeyboardController &keyboard;
        SyntheticInputInjecting &injector;
        platform::DefaultsStore &defaults;
        platform::MainQueue &mainQueue;
        /// Seconds on a monotonic clock.
        std::function<double()> now;
        /// The front program's process; 0 without one.
        std::function<qint32()> frontmostPID;
        WordCheck isRealWord;
    };

    AutoSwitchController(Services services, WrongLayoutHeuristic heuristic);
    ~AutoSwitchController();
    AutoSwitchController(const AutoSwitchController &) = delete;
    AutoSwitchController &operator=(const AutoSwitchController &) = delete;

    bool enabled() const { return m_enabled.value(); }
    bool typoFixEnabled() const { return m_typoFixEnabled.value(); }
    [[nodiscard]] core::Subscription observeEnabled(std::function<void(const bool &)> handler)
    {
        return m_enabled.observe(std::move(handler));
    }
    [[nodiscard]] core::Subscription observeTypoFixEnabled(std::function<void(const bool &)> handler)
    {
        return m_typoFixEnabled.observe(std::move(handler));
    }

    void setEnabled(bool enabled);
    void setTypoFixEnabled(bool enabled);
    /// After every layout switch the person makes through Ondrel: a cooldown, then the language synced.
    void noteManualSwitch();
    /// The policy's language becomes the current layout's, when that has one.
    void syncLanguageFromSystem();

    /// One key press, as the observer delivers it.
    void handleKey(const KeyEvent &event);
    const AutoSwitchPolicy &policy() const { return m_policy; }

private:
    void flip(LayoutLanguage language);
    void fixAndFlip(LayoutLanguage language, const QString &wrong, const QString &boundary, qint32 targetPID);
    /// The current layout types `language` and some layout types the other one.
    bool canSwitchFrom(LayoutLanguage language) const;

    Services m_services;
    AutoSwitchPolicy m_policy;
    core::Observable<bool> m_enabled;
    core::Observable<bool> m_typoFixEnabled;
    std::shared_ptr<AutoSwitchController *> m_alive;
};

} // namespace ferrick::autoswitch
