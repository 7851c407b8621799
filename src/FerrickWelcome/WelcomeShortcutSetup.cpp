/*
 * Stands between the try-it page and the stored dictation shortcut, turning key codes into names
 * on reading and names into codes on storing. Every method still answers when the settings or the
 * callback is unset.
 */
#include "FerrickWelcome/WelcomeShortcutSetup.h"

#include "FerrickCore/HotkeyKeyNames.h"
#include "FerrickSTT/STTHotkeySettings.h"

namespace ferrick::welcome {

core::HotkeyCombination WelcomeShortcutSetup::current() const
{
    if (!settings)
        return core::HotkeyCombination(QString(), core::ModifierFlags());
    return core::HotkeyCombination(core::HotkeyKeyNames::name(settings->keyCode()), settings->modifiers());
}

QString WelcomeShortcutSetup::label() const
{
    return current().displayString();
}

bool WelcomeShortcutSetup::apply(const core::HotkeyCombination &combination) const
{
    if (!settings)
        return false;
    // Looked up before anything is written, so an unknown name leaves the old binding whole.
    const auto code = core::HotkeyKeyNames::keyCode(combination.key());
    if (!code)
        return false;
    settings->setBinding(*code, combination.modifiers());
    return true;
}

core::Subscription WelcomeShortcutSetup::observe(std::function<void()> handler) const
{
    return settings ? settings->observe(std::move(handler)) : core::Subscription();
}

QHash<core::HotkeyCombination, QString> WelcomeShortcutSetup::taken() const
{
    // Calling an empty std::function would throw, so without one nothing counts as taken.
    return takenBy ? takenBy() : QHash<core::HotkeyCombination, QString>();
}

} // namespace ferrick::welcome
