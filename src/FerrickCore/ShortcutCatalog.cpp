/*
 * Maintains an ordered, observable list of shortcuts keyed by id, and builds the standard entries
 * for it. Each edit copies the current list, changes the copy and sets it back whole, so observers
 * receive complete lists and no half-made edit. The factories just return entries; a caller has to
 * record them before they appear in the list.
 */
#include "FerrickCore/ShortcutCatalog.h"

#include <algorithm>

namespace ferrick::core {

ShortcutCatalog::ShortcutCatalog(QList<ShortcutEntry> fixed)
    : m_entries(std::move(fixed))
{
}

void ShortcutCatalog::record(const ShortcutEntry &entry)
{
    QList<ShortcutEntry> next = m_entries.value();
    const auto it = std::find_if(next.begin(), next.end(), [&](const ShortcutEntry &e) { return e.id == entry.id; });
    // Overwriting in place keeps the row's position: recording "notes.open" again with new keys
    // leaves it where it was, while an unseen id goes to the end.
    if (it != next.end())
        *it = entry;
    else
        next.append(entry);
    m_entries.set(std::move(next));
}

void ShortcutCatalog::remove(const QString &id)
{
    QList<ShortcutEntry> next = m_entries.value();
    // With no match the copy equals the current list, so setting it is not a real change for
    // observers.
    next.removeIf([&](const ShortcutEntry &e) { return e.id == id; });
    m_entries.set(std::move(next));
}

QList<ShortcutEntry> ShortcutCatalog::fixedShortcuts()
{
    // An absent last field makes isConfigurable() false; the ellipsis in the keys is what
    // spokenKeys() reads as "to".
    return {
        {QStringLiteral("hub.selectTab"), QStringLiteral("Jump to a tab by its position"),
         QStringLiteral("Ctrl+1\u2026Ctrl+9"), std::nullopt},
        {QStringLiteral("hub.find"),
         QStringLiteral("Search in the open tab (Clipboard, Notes); on other tabs, search the menus of the app in front"),
         QStringLiteral("Ctrl+F"), std::nullopt},
        {QStringLiteral("notes.save"), QStringLiteral("Save the note you are writing"),
         QStringLiteral("Ctrl+Return"), std::nullopt},
    };
}

ShortcutEntry ShortcutCatalog::clipboardOpen(const QString &keys)
{
    return {QStringLiteral("clipboard.open"), QStringLiteral("Open clipboard history"), keys, QStringLiteral("Settings")};
}

ShortcutEntry ShortcutCatalog::notesOpen(const QString &keys)
{
    return {QStringLiteral("notes.open"), QStringLiteral("Open the panel on Notes"), keys, QStringLiteral("Settings")};
}

ShortcutEntry ShortcutCatalog::dictationToggle(const QString &keys)
{
    return {QStringLiteral("dictation.toggle"), QStringLiteral("Start or stop dictation"), keys,
            QStringLiteral("Settings")};
}

ShortcutEntry ShortcutCatalog::keyboardCycleLayout(const QString &keys)
{
    return {QStringLiteral("keyboard.cycleLayout"), QStringLiteral("Switch keyboard layout"), keys,
            QStringLiteral("Keyboard tab")};
}

ShortcutEntry ShortcutCatalog::windowsSwitcher()
{
    return {QStringLiteral("windows.switcher"), QStringLiteral("Switch windows"),
            QStringLiteral("Alt+Tab"), std::nullopt};
}

} // namespace ferrick::core
