#pragma once

#include <QString>

#include <optional>

namespace ferrick::core {

/// One keyboard shortcut as the settings pages list it.
struct ShortcutEntry {
    QString id;     ///< stable key of the catalogue ("clipboard.open")
    QString action; ///< what it does, a sentence for the list
    QString keys;   ///< the label ("Shift+Super+V", "Ctrl+1…Ctrl+9")
    /// Where the user changes it; absent for fixed shortcuts.
    std::optional<QString> configuredIn;

    bool isConfigurable() const { return configuredIn.has_value(); }
    /// `keys` in words: "Ctrl+1…Ctrl+9" → "Control 1 to Control 9", "Alt+Tab" →
    /// "Alt Tab". Glyphs left in `keys` are read as a global shortcut's.
    QString spokenKeys() const;

    friend bool operator==(const ShortcutEntry &, const ShortcutEntry &) = default;
};

} // namespace ferrick::core
