#pragma once

#include "FerrickCoreTypes/HotkeyChord.h"
#include "FerrickCoreTypes/ModifierFlags.h"

#include <cstdint>
#include <vector>

namespace ferrick::stt {

/// How the dictation trigger machines match the shortcut's modifiers: every
/// flag of the shortcut (Shift, Control, Option, Command) must be held; further
/// held flags do not matter. A shortcut with a flag outside those four never
/// matches.
namespace TriggerShortcut {

bool modifiersMatch(core::ModifierFlags shortcut, core::ModifierFlags event);

/// Every chord the trigger accepts: the key with the shortcut's modifiers plus
/// any combination of the other three device-independent modifiers (what a
/// transport that grabs in advance must take). Empty when nothing can match.
std::vector<core::HotkeyChord> acceptedChords(std::uint16_t keyCode, core::ModifierFlags shortcut);

} // namespace TriggerShortcut

} // namespace ferrick::stt
