#pragma once

#include <QString>

#include <optional>

namespace ferrick::stt {

/// Whether the dictation shortcut reaches other applications: without the
/// Accessibility grant the global key monitor receives nothing, so the shortcut
/// works only while Ondrel itself is in front.
enum class DictationShortcutReach { Everywhere, InsideOndrelOnly };

inline DictationShortcutReach shortcutReach(bool accessibilityTrusted)
{
    return accessibilityTrusted ? DictationShortcutReach::Everywhere : DictationShortcutReach::InsideOndrelOnly;
}

/// None for Everywhere; a sentence (without a full stop) otherwise.
inline std::optional<QString> notice(DictationShortcutReach reach)
{
    if (reach == DictationShortcutReach::Everywhere)
        return std::nullopt;
    return QStringLiteral("The dictation shortcut works only inside Ondrel until Accessibility is granted");
}

} // namespace ferrick::stt
