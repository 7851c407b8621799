/*
 * Translates what the tap's thread reports into events for the key machine. It keeps no state: the
 * controller's tap callback runs each tap event through event() and hands the result to the
 * engine.
 */
#include "FerrickDock/SwitcherTapMapping.h"

namespace ferrick::dock {

SwitcherFlags SwitcherTapMapping::flags(core::ModifierFlags modifiers)
{
    SwitcherFlags result;
    if (modifiers.contains(core::ModifierFlags::option))
        result = result | SwitcherFlags::option;
    if (modifiers.contains(core::ModifierFlags::shift))
        result = result | SwitcherFlags::shift;
    if (modifiers.contains(core::ModifierFlags::command))
        result = result | SwitcherFlags::command;
    if (modifiers.contains(core::ModifierFlags::control))
        result = result | SwitcherFlags::control;
    return result;
}

SwitcherEvent SwitcherTapMapping::event(const platform::SwitchKeyTap::Event &event)
{
    // Tested before the key is read, so an interruption is reported whatever the key part holds.
    if (event.tapDisabled)
        return SwitcherEvents::TapDisabled{};
    const core::HotkeyKeyEvent &key = event.key;
    switch (key.kind) {
    case core::HotkeyKeyEvent::Kind::KeyDown:
        return SwitcherEvents::KeyDown{key.keyCode, flags(key.modifiers), key.isRepeat};
    case core::HotkeyKeyEvent::Kind::KeyUp:
        return SwitcherEvents::KeyUp{key.keyCode};
    // Leaves the switch for the final return, which needs only the modifiers.
    case core::HotkeyKeyEvent::Kind::FlagsChanged:
        break;
    }
    return SwitcherEvents::FlagsChanged{flags(key.modifiers)};
}

} // namespace ferrick::dock
