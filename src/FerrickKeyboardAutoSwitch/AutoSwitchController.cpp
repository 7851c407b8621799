/*
 * Connects observed key presses to the switching policy and carries out its decisions. A press
 * goes through handleKey to the policy's ingest; a Flip selects another layout through the
 * keyboard controller, and a FlipAndFix also has the injector rewrite the word. The callbacks
 * given to the observer and the main queue hold only a weak pointer to m_alive, so one that runs
 * after destruction does nothing.
 */
#include "FerrickKeyboardAutoSwitch/AutoSwitchController.h"

#include "FerrickKeyboard/KeyboardController.h"
#include "FerrickKeyboardAutoSwitch/LayoutTransposition.h"
#include "Platform/DefaultsStore.h"
#include "Platform/MainQueue.h"

#include <algorithm>

namespace ferrick::autoswitch {

// Relies on the member order: m_services comes before m_policy, and m_policy before the
// observables, so each initializer reads a member already built. The `services` parameter is moved
// from by then. A switch with no stored value counts as off.
AutoSwitchController::AutoSwitchController(Services services, WrongLayoutHeuristic heuristic)
    : m_services(std::move(services))
    , m_policy(
          AutoSwitchPolicy::Config{heuristic, 1.0, 0.5, 2, m_services.isRealWord,
                                   [this](LayoutLanguage language) { return canSwitchFrom(language); }},
          m_services.defaults.boolValue(enabledKey).value_or(false),
          m_services.defaults.boolValue(typoFixEnabledKey).value_or(false), LayoutLanguage::en)
    , m_enabled(m_policy.enabled())
    , m_typoFixEnabled(m_policy.typoFixEnabled())
    , m_alive(std::make_shared<AutoSwitchController *>(this))
{
    m_services.observer.setOnKey([alive = std::weak_ptr<AutoSwitchController *>(m_alive)](const KeyEvent &event) {
        if (const auto self = alive.lock())
            (*self)->handleKey(event);
    });
    // Synced before the observer starts, so the first word is judged in the language of the layout
    // in use.
    syncLanguageFromSystem();
    if (enabled())
        m_services.observer.start();
}

AutoSwitchController::~AutoSwitchController()
{
    // The observer is only referenced and can outlive the controller, so its callback is taken
    // off.
    m_services.observer.setOnKey(nullptr);
}

void AutoSwitchController::setEnabled(bool enabled)
{
    if (enabled == this->enabled())
        return;
    m_enabled.set(enabled);
    m_services.defaults.setValue(enabledKey, QVariant(enabled));
    m_policy.setEnabled(enabled);
    if (enabled) {
        // The layout can have changed while the auto-switch was off.
        syncLanguageFromSystem();
        m_services.observer.start();
    } else {
        m_services.observer.stop();
    }
}

void AutoSwitchController::setTypoFixEnabled(bool enabled)
{
    if (enabled == typoFixEnabled())
        return;
    m_typoFixEnabled.set(enabled);
    m_services.defaults.setValue(typoFixEnabledKey, QVariant(enabled));
    // Unlike setEnabled, this keeps the collected word; the new value counts when that word ends.
    m_policy.setTypoFixEnabled(enabled);
}

void AutoSwitchController::noteManualSwitch()
{
    m_policy.noteManualSwitch(m_services.now());
    syncLanguageFromSystem();
}

void AutoSwitchController::syncLanguageFromSystem()
{
    const std::optional<platform::KeyboardLayout> &current = m_services.keyboard.current();
    if (!current)
        return;
    // A layout without a known language leaves the policy's language as it was. A sync to the same
    // language still empties the word being collected.
    if (const std::optional<LayoutLanguage> language = LayoutLanguages::fromLayoutID(current->id))
        m_policy.setCurrentLanguage(*language);
}

bool AutoSwitchController::canSwitchFrom(LayoutLanguage language) const
{
    const std::optional<platform::KeyboardLayout> &current = m_services.keyboard.current();
    // An unknown layout gives an empty optional, which equals no language, so it is refused here
    // too.
    if (!current || LayoutLanguages::fromLayoutID(current->id) != language)
        return false;
    const LayoutLanguage target = LayoutLanguages::other(language);
    const auto &layouts = m_services.keyboard.layouts();
    return std::any_of(layouts.begin(), layouts.end(), [target](const platform::KeyboardLayout &layout) {
        return LayoutLanguages::fromLayoutID(layout.id) == target;
    });
}

void AutoSwitchController::handleKey(const KeyEvent &event)
{
    if (event.modifiers.contains(KeyModifiers::option) && event.character
        && (*event.character == QStringLiteral("\x7f") || *event.character == QStringLiteral("\b"))) {
        // The undo is consumed by the first such press and changes only the layout, not the text.
        // With nothing to undo, the press goes on to the policy as an ordinary one.
        if (const std::optional<LayoutLanguage> origin = m_policy.undoLastAutoFlip()) {
            flip(*origin);
            return;
        }
    }
    const AutoSwitchDecision decision = m_policy.ingest(event, m_services.now());
    if (const auto *f = std::get_if<Flip>(&decision))
        flip(f->to);
    else if (const auto *fix = std::get_if<FlipAndFix>(&decision))
        fixAndFlip(fix->to, fix->wrong, fix->boundary, event.frontmostPID);
}

void AutoSwitchController::flip(LayoutLanguage language)
{
    const auto &layouts = m_services.keyboard.layouts();
    const auto target = std::find_if(layouts.begin(), layouts.end(), [language](const platform::KeyboardLayout &layout) {
        return LayoutLanguages::fromLayoutID(layout.id) == language;
    });
    if (target == layouts.end())
        return;
    // Copied out because select takes the id by reference, and the observers it notifies could
    // replace the list that `target` points into.
    const QString id = target->id;
    m_services.keyboard.select(id);
    m_policy.setCurrentLanguage(language);
}

void AutoSwitchController::fixAndFlip(LayoutLanguage language, const QString &wrong, const QString &boundary,
                                      qint32 targetPID)
{
    m_services.observer.setInjecting(true);
    // The layout switches first: the corrected word is typed on the keys that
    // type it in the new layout (keys carry no text of their own on X11).
    flip(language);
    const TypoFixPlan plan = TypoFixPlan::make(wrong, boundary);
    const std::function<qint32()> &frontmost = m_services.frontmostPID;
    // The rewrite may go on only while the program that received the word is in front. A PID of 0
    // or an unset frontmostPID turns this check off.
    m_services.injector.replace(plan.backspaceCount, plan.reinjectString, [targetPID, &frontmost] {
        return targetPID == 0 || !frontmost || frontmost() == targetPID;
    });
    // Lowered by a posted task and not right after replace, so the flag still stands for the rest
    // of this call.
    m_services.mainQueue.post([alive = std::weak_ptr<AutoSwitchController *>(m_alive)] {
        if (const auto self = alive.lock())
            (*self)->m_services.observer.setInjecting(false);
    });
}

} // namespace ferrick::autoswitch
