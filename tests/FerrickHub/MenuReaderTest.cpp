/*
 * Runs MenuReader::read over scripted menu trees and compares the flat entries, the skips and the
 * truncated flag that come back. A FakeMenuAXSource holds the tree and a ManualClock supplies the
 * time, so hooks can play a slow, broken or cancelled program without any real waiting. The tree,
 * hooks and limits must be in place before the read, which does the whole walk in one call. The
 * last part needs no tree: it feeds single bindings to MenuShortcut::format from a table.
 */
#include "FerrickHub/MenuReader.h"
#include "FerrickHub/MenuShortcut.h"

#include "Platform/fake/FakeMenuAXSource.h"
#include "Platform/fake/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace ferrick::hub {
namespace {

using platform::FakeMenuAXSource;
using platform::FakeMenuNode;
using Kind = MenuReadSkip::Kind;

using MenuBuilder = FakeMenuNode (*)(const QString &, std::vector<FakeMenuNode>);

// Takes the builder as a parameter so that one tree can be made in either toolkit's node shape and
// held to the same expected entries. Besides plain items it holds a submenu within a submenu, a
// separator, an item with an empty title and a disabled item. The tests that use it depend on each
// of these, so a change here changes their expected lists.
std::vector<FakeMenuNode> editorMenus(MenuBuilder menu)
{
    return {
        menu(QStringLiteral("File"),
             {FakeMenuNode::item(QStringLiteral("New Tab"), QStringLiteral("<Control>t")),
              FakeMenuNode::item(QStringLiteral("Save"), QStringLiteral("<Control>s")),
              FakeMenuNode::item(QStringLiteral("Save As…"), QStringLiteral("<Control><Shift>s")),
              FakeMenuNode::separator(),
              menu(QStringLiteral("Export"),
                   {FakeMenuNode::item(QStringLiteral("PDF")),
                    menu(QStringLiteral("Image"), {FakeMenuNode::item(QStringLiteral("PNG"))})}),
              FakeMenuNode::item(QString()),
              FakeMenuNode::item(QStringLiteral("Quit"), QStringLiteral("<Control>q"), false)}),
        menu(QStringLiteral("Edit"), {FakeMenuNode::item(QStringLiteral("Café"))}),
    };
}

struct Shape {
    const char *name;
    MenuBuilder menu;
};

// GoogleTest finds this by its name and parameter types, so a failing case prints the shape's name
// instead of the raw bytes of the struct.
void PrintTo(const Shape &shape, std::ostream *out)
{
    *out << shape.name;
}

// The comparable part of an entry. The node token is left out because the source chooses it, and
// the title because flatten checks it against the path. The defaulted operator lets whole vectors
// be compared at once.
struct Flat {
    // Starts with the menu in the bar and ends with the item's own title.
    QStringList path;
    // Empty when the item has no binding, which is not the same as an empty text.
    std::optional<QString> shortcut;
    bool isEnabled;
    friend bool operator==(const Flat &, const Flat &) = default;
};

std::vector<Flat> flatten(const MenuReadResult &result)
{
    std::vector<Flat> flat;
    for (const MenuItemEntry &entry : result.entries) {
        // A failure here is reported but does not stop the loop, so the list comparison still
        // runs. The path must have at least one element for last().
        EXPECT_EQ(entry.title, entry.path.last());
        flat.push_back({entry.path, entry.shortcut, entry.isEnabled});
    }
    return flat;
}

// Keeps the order in which the walk met the skips, so tests can check which came first as well as
// how many there were.
std::vector<Kind> kinds(const MenuReadResult &result)
{
    std::vector<Kind> list;
    for (const MenuReadSkip &skip : result.skipped)
        list.push_back(skip.kind);
    return list;
}

class MenuReaderShapes : public ::testing::TestWithParam<Shape>
{
};

TEST_P(MenuReaderShapes, ReadsTheWholeTreeInMenuOrderWithSubmenuPaths)
{
    FakeMenuAXSource source(editorMenus(GetParam().menu));
    platform::ManualClock clock;
    // The clock is never advanced here, so no time budget can run out and only the tree decides
    // the result.
    const MenuReadResult result = MenuReader::read(source, MenuReadLimits::standard(), [&] { return clock.now(); });

    // The order is depth first: everything under Export comes before Quit, which follows it in the
    // File menu. Export and Image show up in paths but get no entry of their own, and Quit is
    // listed although it is disabled.
    const std::vector<Flat> expected{
        {{"File", "New Tab"}, "Ctrl+T", true},
        {{"File", "Save"}, "Ctrl+S", true},
        {{"File", "Save As…"}, "Ctrl+Shift+S", true},
        {{"File", "Export", "PDF"}, std::nullopt, true},
        {{"File", "Export", "Image", "PNG"}, std::nullopt, true},
        {{"File", "Quit"}, "Ctrl+Q", false},
        {{"Edit", "Café"}, std::nullopt, true},
    };
    EXPECT_EQ(flatten(result), expected);
    EXPECT_FALSE(result.truncated) << "a separator and an untitled item do not make a read incomplete";
    // The second Separator stands for the item with the empty title, which is reported under the
    // same kind.
    EXPECT_EQ(kinds(result), (std::vector<Kind>{Kind::Separator, Kind::Separator}));
}

TEST_P(MenuReaderShapes, PressingAReadEntryPressesThatNode)
{
    FakeMenuAXSource source(editorMenus(GetParam().menu));
    platform::ManualClock clock;
    const MenuReadResult result = MenuReader::read(source, MenuReadLimits::standard(), [&] { return clock.now(); });
    const auto png = std::find_if(result.entries.begin(), result.entries.end(),
                                  [](const MenuItemEntry &e) { return e.title == QStringLiteral("PNG"); });
    // Must be an ASSERT, since the next lines dereference the iterator.
    ASSERT_NE(png, result.entries.end());
    EXPECT_TRUE(source.press(png->node));
    EXPECT_EQ(source.pressed(), QStringList{QStringLiteral("PNG")});
    EXPECT_FALSE(source.press(platform::MenuAXNode{100000})) << "a token never handed out";
}

// Runs each MenuReaderShapes test once per toolkit. The names end up in the test names, where
// GoogleTest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Toolkits, MenuReaderShapes,
                         ::testing::Values(Shape{"Qt", &FakeMenuNode::qtMenu}, Shape{"Gtk", &FakeMenuNode::gtkMenu}),
                         [](const ::testing::TestParamInfo<Shape> &info) { return std::string(info.param.name); });

// Titles carry both indexes, counted from zero: manyItems(3, 4) makes twelve items, from "Item
// 0.0" to "Item 2.3".
std::vector<FakeMenuNode> manyItems(int menus, int itemsPerMenu)
{
    std::vector<FakeMenuNode> bar;
    for (int m = 0; m < menus; ++m) {
        std::vector<FakeMenuNode> items;
        for (int i = 0; i < itemsPerMenu; ++i)
            items.push_back(FakeMenuNode::item(QStringLiteral("Item %1.%2").arg(m).arg(i)));
        bar.push_back(FakeMenuNode::qtMenu(QStringLiteral("Menu %1").arg(m), std::move(items)));
    }
    return bar;
}

TEST(MenuReader, TheItemLimitEndsTheWholeWalkOnce)
{
    FakeMenuAXSource source(manyItems(3, 4));
    platform::ManualClock clock;
    MenuReadLimits limits;
    // Twelve items are on offer, so the sixth entry is "Item 1.1", halfway through the second
    // menu. The single ItemLimit skip shows that the walk ends there, without one more skip for
    // the rest of that menu or for the third.
    limits.maxItems = 6;
    const MenuReadResult result = MenuReader::read(source, limits, [&] { return clock.now(); });
    EXPECT_EQ(result.entries.size(), 6u);
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(kinds(result), std::vector<Kind>{Kind::ItemLimit});
}

TEST(MenuReader, TheMenuLimitEndsTheWalkAtTheNextMenu)
{
    FakeMenuAXSource source(manyItems(4, 1));
    platform::ManualClock clock;
    MenuReadLimits limits;
    // Each menu has one item, so two menus give two entries. The third menu meets the limit and is
    // reported once; the fourth adds no second skip.
    limits.maxMenus = 2;
    const MenuReadResult result = MenuReader::read(source, limits, [&] { return clock.now(); });
    EXPECT_EQ(result.entries.size(), 2u);
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(kinds(result), std::vector<Kind>{Kind::MenuLimit});
}

TEST(MenuReader, AMenuThatDoesNotAnswerInTimeIsSkippedAndTheWalkGoesOn)
{
    // Each item read in "Slow" takes 0.7 s of the menu's 1.5 s budget (the
    // third gets too little time and fails); time spent in the submenu of
    // "Fast" does not count against Fast.
    std::vector<FakeMenuNode> bar{
        FakeMenuNode::qtMenu(QStringLiteral("Slow"),
                             {FakeMenuNode::item(QStringLiteral("Slow 1")), FakeMenuNode::item(QStringLiteral("Slow 2")),
                              FakeMenuNode::item(QStringLiteral("Slow 3")), FakeMenuNode::item(QStringLiteral("Slow 4"))}),
        FakeMenuNode::qtMenu(QStringLiteral("Fast"),
                             {FakeMenuNode::qtMenu(QStringLiteral("Deep"), {FakeMenuNode::item(QStringLiteral("Deep 1")),
                                                                            FakeMenuNode::item(QStringLiteral("Deep 2"))}),
                              FakeMenuNode::item(QStringLiteral("Fast 1"))}),
    };
    FakeMenuAXSource source(std::move(bar));
    platform::ManualClock clock;
    std::vector<double> timeouts;
    source.setOnRead([&](const QString &title, double timeout) {
        if (title.startsWith(QStringLiteral("Slow")))
            timeouts.push_back(timeout);
        // The trailing space matters: "Slow 1" matches but the menu title "Slow" does not, so
        // reading the menu itself costs no time on the clock.
        if (title.startsWith(QStringLiteral("Slow ")) || title.startsWith(QStringLiteral("Deep "))) {
            // The clock moves no further than the timeout, as with a caller that gives up then.
            // Slow 1 and Slow 2 bring it to 1.4 s, so Slow 3 gets about 0.1 s, uses it up and
            // fails.
            clock.advance(std::min(0.7, timeout));
            return timeout >= 0.7;
        }
        return true;
    });
    const MenuReadResult result = MenuReader::read(source, MenuReadLimits::standard(), [&] { return clock.now(); });

    QStringList titles;
    for (const MenuItemEntry &entry : result.entries)
        titles << entry.title;
    EXPECT_EQ(titles, (QStringList{"Slow 1", "Slow 2", "Deep 1", "Deep 2", "Fast 1"}));
    EXPECT_TRUE(result.truncated);
    // Unreadable is Slow 3, whose read failed. MenuBudget is what remains of that menu, here Slow
    // 4, which is no longer tried.
    EXPECT_EQ(kinds(result), (std::vector<Kind>{Kind::Unreadable, Kind::MenuBudget}));
    // A read never waits past the menu's deadline nor the element timeout.
    for (const double timeout : timeouts)
        EXPECT_LE(timeout, 1.0);
}

TEST(MenuReader, AnUnreadableChildIsSkippedAloneAnUnreadableMenuWhole)
{
    std::vector<FakeMenuNode> bar{
        FakeMenuNode::qtMenu(QStringLiteral("File"),
                             {FakeMenuNode::item(QStringLiteral("Broken")), FakeMenuNode::item(QStringLiteral("Open"))}),
        FakeMenuNode::qtMenu(QStringLiteral("Gone"), {FakeMenuNode::item(QStringLiteral("Hidden"))}),
        FakeMenuNode::qtMenu(QStringLiteral("Help"), {FakeMenuNode::item(QStringLiteral("About"))}),
    };
    FakeMenuAXSource source(std::move(bar));
    source.setUnreadable(QStringLiteral("Broken"));
    source.setUnreadable(QStringLiteral("Gone"));
    platform::ManualClock clock;
    const MenuReadResult result = MenuReader::read(source, MenuReadLimits::standard(), [&] { return clock.now(); });
    QStringList titles;
    for (const MenuItemEntry &entry : result.entries)
        titles << entry.title;
    EXPECT_EQ(titles, (QStringList{"Open", "About"}));
    EXPECT_TRUE(result.truncated);
    // One skip for the item Broken and one for the whole menu Gone. Hidden, inside Gone, gets
    // neither an entry nor a skip of its own.
    EXPECT_EQ(kinds(result), (std::vector<Kind>{Kind::Unreadable, Kind::Unreadable}));
}

TEST(MenuReader, ACancelledWalkStopsAtTheNextNode)
{
    // 480 items, so a walk that ignored the flag would go far past the bounds checked below.
    FakeMenuAXSource source(manyItems(32, 15));
    platform::ManualClock clock;
    std::atomic<bool> cancelled{false};
    source.setOnRead([&](const QString &title, double) {
        if (title == QStringLiteral("Item 0.3"))
            cancelled = true;
        return true;
    });
    const MenuReadResult result = MenuReader::read(source, MenuReadLimits::standard(), [&] { return clock.now(); },
                                                   [&] { return cancelled.load(); });
    // The flag goes up during the read of the fourth item, so at most the items 0.0 to 0.3 can
    // become entries. The bound on reads is looser, leaving room for a few reads besides those
    // four.
    EXPECT_LE(source.readCount(), 8) << "the walk went on after it was cancelled";
    EXPECT_LE(result.entries.size(), 4u);
}

struct ShortcutRow {
    const char *name;
    const char *binding;
    // Empty when the binding must give no text at all.
    std::optional<const char *> shown;
};

void PrintTo(const ShortcutRow &row, std::ostream *out)
{
    *out << row.name;
}

class MenuShortcutTable : public ::testing::TestWithParam<ShortcutRow>
{
};

TEST_P(MenuShortcutTable, ShowsTheBindingAsKeyNames)
{
    const ShortcutRow &row = GetParam();
    const std::optional<QString> shown = MenuShortcut::format(QString::fromUtf8(row.binding));
    // The expected text may be dereferenced only when the row has one, hence the two branches.
    if (row.shown)
        EXPECT_EQ(shown, std::optional<QString>(QString::fromUtf8(*row.shown)));
    else
        EXPECT_EQ(shown, std::nullopt);
}

// Of a binding with semicolons only the third field counts: "F;<Alt>f:S;<Control>s" shows Ctrl+S,
// and "F;;" shows nothing because that field is empty. Modifiers come out in a fixed order
// whatever the input order. A modifier with no key, or an unknown modifier, gives no text rather
// than a partial one.
INSTANTIATE_TEST_SUITE_P(
    Bindings, MenuShortcutTable,
    ::testing::Values(ShortcutRow{"GtkControl", "<Control>s", "Ctrl+S"},
                      ShortcutRow{"GtkOrderedModifiers", "<Shift><Control>s", "Ctrl+Shift+S"},
                      ShortcutRow{"GtkMnemonicPathAccelerator", "F;<Alt>f:S;<Control>s", "Ctrl+S"},
                      ShortcutRow{"GtkPrimaryAndKeyName", "<Primary>plus", "Ctrl++"},
                      ShortcutRow{"GtkFunctionKey", "<Alt>F4", "Alt+F4"},
                      ShortcutRow{"GtkSuper", "<Super>Delete", "Meta+Del"},
                      ShortcutRow{"QtText", "Ctrl+Shift+S", "Ctrl+Shift+S"},
                      ShortcutRow{"QtPlusKey", "Ctrl++", "Ctrl++"},
                      ShortcutRow{"PlainKey", "Delete", "Del"},
                      ShortcutRow{"Empty", "", std::nullopt},
                      ShortcutRow{"GtkMnemonicOnly", "F;;", std::nullopt},
                      ShortcutRow{"ModifierWithoutKey", "<Control>", std::nullopt},
                      ShortcutRow{"UnknownModifier", "<Bogus>s", std::nullopt}),
    [](const ::testing::TestParamInfo<ShortcutRow> &info) { return std::string(info.param.name); });

} // namespace
} // namespace ferrick::hub
