#pragma once

#include "FerrickCore/EnumTraits.h"

#include <QString>

namespace ferrick::hub {

/// The sections of the settings page, in the sidebar's order (also the order
/// the arrow keys step through). A section's identity is its raw value.
enum class SettingsSection { General, Modules, Shortcuts, Clipboard, Dictation, AiLimits, Appearance, Experimental };

namespace SettingsSections {

/// The sidebar label and page header ("General", "AI limits" …).
QString title(SettingsSection section);
/// The symbol drawn at the start of the sidebar row ("gearshape" …).
QString symbolName(SettingsSection section);

} // namespace SettingsSections

} // namespace ferrick::hub

namespace ferrick::core {
template<>
struct EnumTraits<hub::SettingsSection> {
    static constexpr std::array cases = {
        EnumCase<hub::SettingsSection>{hub::SettingsSection::General, u"general"},
        EnumCase<hub::SettingsSection>{hub::SettingsSection::Modules, u"modules"},
        EnumCase<hub::SettingsSection>{hub::SettingsSection::Shortcuts, u"shortcuts"},
        EnumCase<hub::SettingsSection>{hub::SettingsSection::Clipboard, u"clipboard"},
        EnumCase<hub::SettingsSection>{hub::SettingsSection::Dictation, u"dictation"},
        EnumCase<hub::SettingsSection>{hub::SettingsSection::AiLimits, u"aiLimits"},
        EnumCase<hub::SettingsSection>{hub::SettingsSection::Appearance, u"appearance"},
        EnumCase<hub::SettingsSection>{hub::SettingsSection::Experimental, u"experimental"},
    };
};
} // namespace ferrick::core
