#pragma once

#include "FerrickCore/Observable.h"
#include "FerrickCore/ShortcutEntry.h"

#include <QList>

namespace ferrick::core {

/// The one list of every keyboard shortcut the program offers, global or in the
/// panel, in the order the settings pages show them. Used on the main thread;
/// observers hear once per real change of `entries`.
class ShortcutCatalog final
{
public:
    explicit ShortcutCatalog(QList<ShortcutEntry> fixed = {});
    ShortcutCatalog(const ShortcutCatalog &) = delete;
    ShortcutCatalog &operator=(const ShortcutCatalog &) = delete;

    const QList<ShortcutEntry> &entries() const { return m_entries.value(); }
    void setEntries(QList<ShortcutEntry> entries) { m_entries.set(std::move(entries)); }
    [[nodiscard]] Subscription observeEntries(std::function<void(const QList<ShortcutEntry> &)> handler)
    {
        return m_entries.observe(std::move(handler));
    }

    /// Replaces the first entry with the same id in place, or appends `entry`.
    void record(const ShortcutEntry &entry);
    /// Removes every entry with `id`; nothing happens when there is none.
    void remove(const QString &id);

    /// The panel's fixed shortcuts the application starts the catalogue with,
    /// in-window shortcuts labelled as Qt names them: tab by position
    /// (Ctrl+1…Ctrl+9), find (Ctrl+F), save the note (Ctrl+Return).
    static QList<ShortcutEntry> fixedShortcuts();
    /// The feature shortcuts' entries, with the binding's display string as keys.
    static ShortcutEntry clipboardOpen(const QString &keys);
    static ShortcutEntry notesOpen(const QString &keys);
    static ShortcutEntry dictationToggle(const QString &keys);
    static ShortcutEntry keyboardCycleLayout(const QString &keys);
    /// The window switcher's fixed chord, Alt+Tab.
    static ShortcutEntry windowsSwitcher();

private:
    Observable<QList<ShortcutEntry>> m_entries;
};

} // namespace ferrick::core
