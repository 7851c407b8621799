/*
 * Maps each settings section to its label and its symbol name through two independent switches
 * without shared state. A new section needs a case in both, besides its entry in the header's
 * EnumTraits list.
 */
#include "FerrickHub/SettingsSection.h"

namespace ferrick::hub::SettingsSections {

QString title(SettingsSection section)
{
    // Without a default case, a compiler that warns about unhandled enumerators can point out a
    // section that has no label. The labels are separate from the raw values in EnumTraits, so
    // rewording one leaves the section's identity alone.
    switch (section) {
    case SettingsSection::General:
        return QStringLiteral("General");
    case SettingsSection::Modules:
        return QStringLiteral("Modules");
    case SettingsSection::Shortcuts:
        return QStringLiteral("Shortcuts");
    case SettingsSection::Clipboard:
        return QStringLiteral("Clipboard");
    case SettingsSection::Dictation:
        return QStringLiteral("Dictation");
    case SettingsSection::AiLimits:
        return QStringLiteral("AI limits");
    case SettingsSection::Appearance:
        return QStringLiteral("Appearance");
    case SettingsSection::Experimental:
        return QStringLiteral("Experimental");
    }
    return {};
}

QString symbolName(SettingsSection section)
{
    switch (section) {
    case SettingsSection::General:
        return QStringLiteral("gearshape");
    case SettingsSection::Modules:
        return QStringLiteral("square.stack.3d.up");
    case SettingsSection::Shortcuts:
        return QStringLiteral("command");
    case SettingsSection::Clipboard:
        return QStringLiteral("paperclip");
    case SettingsSection::Dictation:
        return QStringLiteral("waveform");
    case SettingsSection::AiLimits:
        return QStringLiteral("gauge.with.dots.needle.33percent");
    case SettingsSection::Appearance:
        return QStringLiteral("paintpalette");
    case SettingsSection::Experimental:
        return QStringLiteral("testtube.2");
    }
    // Reached only by a value outside the enumerators, such as a cast integer, which gets a null
    // string.
    return {};
}

} // namespace ferrick::hub::SettingsSections
