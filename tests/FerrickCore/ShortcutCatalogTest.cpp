/*
 * Checks the list of shortcuts shown to the user: how an entry's keys are turned into spoken
 * words, and how a ShortcutCatalog keeps its entries. The catalog starts from a given list, and
 * record either replaces the first entry with the same id or appends a new one. Observers are told
 * of real changes only, so the tests count notifications beside the entries themselves.
 */
#include "FerrickCore/HotkeyBinding.h"
#include "FerrickCore/HotkeyCombination.h"
#include "FerrickCore/ShortcutCatalog.h"

#include <gtest/gtest.h>

using namespace ferrick::core;

namespace {

// Reduces the catalog to its ids in stored order, so one comparison checks both membership and
// position.
QStringList ids(const ShortcutCatalog &catalog)
{
    QStringList result;
    for (const auto &e : catalog.entries())
        result << e.id;
    return result;
}

} // namespace

TEST(ShortcutEntryTest, SpokenKeys)
{
    // Each row pairs a key label with its spoken form: plus signs become spaces, "Ctrl" is said as
    // "Control", and the ellipsis of a range becomes "to". An empty label gives empty speech.
    const struct {
        const char *keys;
        const char *spoken;
    } table[] = {
        {"Ctrl+1\u2026Ctrl+9", "Control 1 to Control 9"},
        {"Alt+Tab", "Alt Tab"},
        {"Ctrl+Alt+Super+Space", "Control Alt Super Space"},
        {"Ctrl+Return", "Control Return"},
        {"Shift+Super+V", "Shift Super V"},
        {"\u21E7\u2318V", "Shift Super V"}, // a glyph label still reads in key names
        {"", ""},
    };
    for (const auto &row : table) {
        // Names the failing row by its expected words, since all rows share the same assertion.
        SCOPED_TRACE(row.spoken);
        const ShortcutEntry entry{QStringLiteral("x"), QStringLiteral("y"), QString::fromUtf8(row.keys), std::nullopt};
        EXPECT_EQ(entry.spokenKeys(), QString::fromUtf8(row.spoken));
    }
}

TEST(ShortcutCatalogTest, ApplicationContentInOrderAndConfigurability)
{
    ShortcutCatalog catalog(ShortcutCatalog::fixedShortcuts());
    // New ids are appended after the three fixed entries, so the order of these record calls
    // decides the indexes checked below.
    catalog.record(ShortcutCatalog::clipboardOpen(HotkeyBinding(9, ModifierFlags::shift | ModifierFlags::command).displayString()));
    catalog.record(ShortcutCatalog::notesOpen(HotkeyBinding(45, ModifierFlags::option | ModifierFlags::command).displayString()));
    catalog.record(ShortcutCatalog::dictationToggle(HotkeyBinding(2, ModifierFlags::control | ModifierFlags::option).displayString()));
    catalog.record(ShortcutCatalog::keyboardCycleLayout(
        HotkeyCombination(QStringLiteral("SPACE"), ModifierFlags::control | ModifierFlags::option | ModifierFlags::command)
            .displayString()));
    catalog.record(ShortcutCatalog::windowsSwitcher());

    EXPECT_EQ(ids(catalog), (QStringList{"hub.selectTab", "hub.find", "notes.save", "clipboard.open", "notes.open",
                                         "dictation.toggle", "keyboard.cycleLayout", "windows.switcher"}));
    QList<bool> configurable;
    for (const auto &e : catalog.entries())
        configurable << e.isConfigurable();
    // The three fixed entries and the window switcher are not configurable; the four recorded from
    // a binding or combination are.
    EXPECT_EQ(configurable, (QList<bool>{false, false, false, true, true, true, true, false}));
    EXPECT_EQ(catalog.entries()[6].configuredIn, QStringLiteral("Keyboard tab"));
    EXPECT_EQ(catalog.entries()[7].spokenKeys(), QStringLiteral("Alt Tab"));
    // The keys column names Linux keys: in-window shortcuts as Qt names them, global ones with Super.
    QStringList keys;
    for (const auto &e : catalog.entries())
        keys << e.keys;
    // Command reads as Super in the global shortcuts: code 9 with shift and command ends as
    // "Shift+Super+V". The in-window ones use Ctrl.
    EXPECT_EQ(keys, (QStringList{"Ctrl+1\u2026Ctrl+9", "Ctrl+F", "Ctrl+Return", "Shift+Super+V", "Alt+Super+N",
                                 "Ctrl+Alt+D", "Ctrl+Alt+Super+Space", "Alt+Tab"}));
}

TEST(ShortcutCatalogTest, RecordReplacesInPlaceAndNotifiesOncePerChange)
{
    ShortcutCatalog catalog(ShortcutCatalog::fixedShortcuts());
    catalog.record(ShortcutCatalog::notesOpen(QStringLiteral("\u2325\u2318N")));
    int notifications = 0;
    // Observing starts after the first notes entry and does not call the handler at once, so the
    // count covers only later changes. The subscription must stay in scope for the handler to stay
    // connected.
    auto sub = catalog.observeEntries([&](const QList<ShortcutEntry> &) { ++notifications; });

    catalog.record(ShortcutCatalog::notesOpen(QStringLiteral("\u2303\u2325N")));
    // Three fixed entries plus notes.open make four; the new keys land at index 3 without adding a
    // fifth entry.
    EXPECT_EQ(catalog.entries().size(), 4);
    EXPECT_EQ(catalog.entries()[3].keys, QStringLiteral("\u2303\u2325N"));
    EXPECT_EQ(ids(catalog).indexOf(QStringLiteral("notes.open")), 3);
    EXPECT_EQ(notifications, 1);

    catalog.record(ShortcutCatalog::notesOpen(QStringLiteral("\u2303\u2325N")));
    EXPECT_EQ(notifications, 1) << "an identical entry is no change";
}

TEST(ShortcutCatalogTest, RemoveDropsEveryCopyAndIgnoresUnknownIds)
{
    const ShortcutEntry dup{QStringLiteral("dup"), QStringLiteral("a"), QStringLiteral("\u2318A"), std::nullopt};
    // The constructor keeps duplicate ids as given, so the copies sit at indexes 0 and 2 around
    // the switcher.
    ShortcutCatalog catalog({dup, ShortcutCatalog::windowsSwitcher(), dup});
    int notifications = 0;
    auto sub = catalog.observeEntries([&](const QList<ShortcutEntry> &) { ++notifications; });

    catalog.remove(QStringLiteral("unknown"));
    EXPECT_EQ(catalog.entries().size(), 3);
    EXPECT_EQ(notifications, 0);

    ShortcutEntry replaced = dup;
    replaced.keys = QStringLiteral("\u2318B");
    catalog.record(replaced);
    EXPECT_EQ(catalog.entries()[0].keys, QStringLiteral("\u2318B"));
    EXPECT_EQ(catalog.entries()[2].keys, QStringLiteral("\u2318A")) << "only the first copy is replaced";

    // Unlike record, remove takes out both copies, though their keys now differ: it goes by id
    // alone.
    catalog.remove(QStringLiteral("dup"));
    EXPECT_EQ(ids(catalog), QStringList{"windows.switcher"});
}
