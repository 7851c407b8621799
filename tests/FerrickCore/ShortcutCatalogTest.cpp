#include "FerrickCore/ShortcutCatalog.h"

#include <gtest/gtest.h>

using namespace ferrick::core;

namespace {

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
    const struct {
        const char *keys;
        const char *spoken;
    } table[] = {
        {"\u23181\u2026\u23189", "Command 1 to Command 9"},
        {"\u2325Tab", "Option Tab"},
        {"\u2303\u2325\u2318SPACE", "Control Option Command SPACE"},
        {"\u2318Return", "Command Return"},
        {"\u21E7\u2318V", "Shift Command V"},
        {"", ""},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.spoken);
        const ShortcutEntry entry{QStringLiteral("x"), QStringLiteral("y"), QString::fromUtf8(row.keys), std::nullopt};
        EXPECT_EQ(entry.spokenKeys(), QString::fromUtf8(row.spoken));
    }
}

TEST(ShortcutCatalogTest, ApplicationContentInOrderAndConfigurability)
{
    ShortcutCatalog catalog(ShortcutCatalog::fixedShortcuts());
    catalog.record(ShortcutCatalog::clipboardOpen(QStringLiteral("\u21E7\u2318V")));
    catalog.record(ShortcutCatalog::notesOpen(QStringLiteral("\u2325\u2318N")));
    catalog.record(ShortcutCatalog::dictationToggle(QStringLiteral("\u2303\u2325D")));
    catalog.record(ShortcutCatalog::keyboardCycleLayout(QStringLiteral("\u2303\u2325\u2318SPACE")));
    catalog.record(ShortcutCatalog::windowsSwitcher());

    EXPECT_EQ(ids(catalog), (QStringList{"hub.selectTab", "hub.find", "notes.save", "clipboard.open", "notes.open",
                                         "dictation.toggle", "keyboard.cycleLayout", "windows.switcher"}));
    QList<bool> configurable;
    for (const auto &e : catalog.entries())
        configurable << e.isConfigurable();
    EXPECT_EQ(configurable, (QList<bool>{false, false, false, true, true, true, true, false}));
    EXPECT_EQ(catalog.entries()[6].configuredIn, QStringLiteral("Keyboard tab"));
    EXPECT_EQ(catalog.entries()[7].spokenKeys(), QStringLiteral("Option Tab"));
}

TEST(ShortcutCatalogTest, RecordReplacesInPlaceAndNotifiesOncePerChange)
{
    ShortcutCatalog catalog(ShortcutCatalog::fixedShortcuts());
    catalog.record(ShortcutCatalog::notesOpen(QStringLiteral("\u2325\u2318N")));
    int notifications = 0;
    auto sub = catalog.observeEntries([&](const QList<ShortcutEntry> &) { ++notifications; });

    catalog.record(ShortcutCatalog::notesOpen(QStringLiteral("\u2303\u2325N")));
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

    catalog.remove(QStringLiteral("dup"));
    EXPECT_EQ(ids(catalog), QStringList{"windows.switcher"});
}
