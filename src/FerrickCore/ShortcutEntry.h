#pragma once

#include <QString>

#include <optional>

namespace ferrick::core {

/// One keyboard shortcut as the settings pages list it.
struct ShortcutEntry {
    QString id;     ///< stable key of the catalogue ("clipboard.open")
    QString action; ///< what it does, a sentence for the list
    QString keys;   ///< glyph form ("⇧⌘V", "⌘1…⌘9")
    /// Where the user changes it; absent for fixed shortcuts.
    std::optional<QString> configuredIn;

    bool isConfigurable() const { return configuredIn.has_value(); }
    /// `keys` in words: "⌘1…⌘9" → "Command 1 to Command 9", "⌥Tab" → "Option Tab".
    QString spokenKeys() const;

    friend bool operator==(const ShortcutEntry &, const ShortcutEntry &) = default;
};

} // namespace ferrick::core
