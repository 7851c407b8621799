/*
 * Tests a held set of modifiers against a shortcut, and lists in advance the key chords that would
 * pass that test. Both functions refuse a shortcut with a flag outside the four, so they must
 * change together.
 */
#include "FerrickSTT/TriggerShortcut.h"

namespace ferrick::stt::TriggerShortcut {

bool modifiersMatch(core::ModifierFlags shortcut, core::ModifierFlags event)
{
    const auto allowed = core::ModifierFlags::shiftControlOptionCommand;
    if (!allowed.contains(shortcut))
        return false;
    return event.contains(shortcut);
}

std::vector<core::HotkeyChord> acceptedChords(std::uint16_t keyCode, core::ModifierFlags shortcut)
{
    const auto allowed = core::ModifierFlags::shiftControlOptionCommand;
    if (!allowed.contains(shortcut))
        return {};
    const core::ModifierFlags flags[] = {core::ModifierFlags::shift, core::ModifierFlags::control,
                                         core::ModifierFlags::option, core::ModifierFlags::command};
    std::vector<core::ModifierFlags> extra;
    for (auto flag : flags)
        if (!shortcut.contains(flag))
            extra.push_back(flag);
    std::vector<core::HotkeyChord> chords;
    // Each bit of the mask stands for one modifier the shortcut lacks. Control+Option leaves Shift
    // and Command, so masks 0 to 3 add nothing, Shift, Command, then both: four chords.
    for (unsigned mask = 0; mask < (1u << extra.size()); ++mask) {
        auto modifiers = shortcut;
        for (std::size_t i = 0; i < extra.size(); ++i)
            if (mask & (1u << i))
                modifiers.insert(extra[i]);
        chords.push_back({keyCode, modifiers});
    }
    return chords;
}

} // namespace ferrick::stt::TriggerShortcut
