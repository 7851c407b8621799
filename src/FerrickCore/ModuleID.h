/*
 * Ties each hub feature area to a fixed text code and a readable title through a table built at
 * compile time. The enum is the type other code passes around, and the EnumTraits specialization
 * supplies one row for each enumerator, in the same order.
 */
#pragma once

#include "FerrickCore/EnumTraits.h"

namespace ferrick::core {

/// The feature area a piece of hub content belongs to. Raw values "M1"…"M16"
/// (exact, case-sensitive); use allCases/rawValue/fromRaw/displayName from
/// EnumTraits.h.
enum class ModuleID {
    Hub,
    Clipboard,
    Notes,
    Calendar,
    Media,
    DragShelf,
    Audio,
    Keyboard,
    Stt,
    Emulator,
    DockPreviews,
    Ai,
    SystemMonitor,
    ExtensionSDK,
    LockScreen,
    DevHub,
};

// The code is not the enumerator's number: counting starts at 0, so Stt is 8 while its code is
// "M9". Go through the table instead of casting.
template<>
struct EnumTraits<ModuleID> {
    // The array's length is deduced from the rows, so an enumerator added without a row still
    // compiles but is missing here.
    static constexpr std::array cases = {
        EnumCase<ModuleID>{ModuleID::Hub, u"M1", u"Hub UI"},
        EnumCase<ModuleID>{ModuleID::Clipboard, u"M2", u"Clipboard Manager"},
        EnumCase<ModuleID>{ModuleID::Notes, u"M3", u"Quick Notes"},
        EnumCase<ModuleID>{ModuleID::Calendar, u"M4", u"Calendar + Pomodoro"},
        EnumCase<ModuleID>{ModuleID::Media, u"M5", u"Media Controls"},
        EnumCase<ModuleID>{ModuleID::DragShelf, u"M6", u"Drag Shelf"},
        EnumCase<ModuleID>{ModuleID::Audio, u"M7", u"Audio Routing + EQ"},
        EnumCase<ModuleID>{ModuleID::Keyboard, u"M8", u"Keyboard Layout Switcher"},
        EnumCase<ModuleID>{ModuleID::Stt, u"M9", u"Speech-to-Text"},
        EnumCase<ModuleID>{ModuleID::Emulator, u"M10", u"Mini Emulator"},
        EnumCase<ModuleID>{ModuleID::DockPreviews, u"M11", u"Dock Window Previews"},
        EnumCase<ModuleID>{ModuleID::Ai, u"M12", u"AI Features"},
        EnumCase<ModuleID>{ModuleID::SystemMonitor, u"M13", u"System Monitor"},
        EnumCase<ModuleID>{ModuleID::ExtensionSDK, u"M14", u"Extension SDK"},
        EnumCase<ModuleID>{ModuleID::LockScreen, u"M15", u"Lock Screen Widgets"},
        EnumCase<ModuleID>{ModuleID::DevHub, u"M16", u"Developer Hub"},
    };
};

} // namespace ferrick::core
