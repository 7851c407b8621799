#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/StylePalette.h"
#include "FerrickDesign/ThemeTable.h"
#include "Platform/fake/FakeSystemAccentColor.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/x11/QtWindowAppearance.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace ferrick::design;
using ferrick::platform::MemoryDefaultsStore;

namespace {

// A widget that counts the environment-change events it receives.
class Probe : public QWidget
{
public:
    using QWidget::QWidget;
    int changes = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == DesignScope::changeEventType())
            ++changes;
        return QWidget::event(e);
    }
};

class AccentHouseTest : public ::testing::Test
{
protected:
    MemoryDefaultsStore defaults;
    AccentStore store{defaults, true};
    QWidget root;
    Probe *child = new Probe(new QWidget(&root));
};

} // namespace

TEST_F(AccentHouseTest, OutsideAnyHouseTheDefaultsApply)
{
    const DesignEnvironment env = DesignScope::environment(child);
    EXPECT_EQ(env.theme, ThemeTable::ondrelDark());
    EXPECT_EQ(env.theme.container, 0u);
    EXPECT_EQ(env.theme.text, 0xF4F5F7u);
    EXPECT_EQ(env.theme.mark, 0x5468FFu);
    EXPECT_EQ(env.style, StyleKey::Ondrel);
    EXPECT_EQ(env.accent, AccentPresetTable::values(AccentPresetKey::Ondrel));
    EXPECT_FALSE(env.menuHouse);
    EXPECT_EQ(env.systemAccentHex, 0x007AFFu);
    EXPECT_EQ(env.styleTokens().key, StyleKey::Ondrel);
}

TEST_F(AccentHouseTest, PublishesTheStoreToTheWholeTreeOncePerChange)
{
    std::uint32_t systemAccent = 0x30D158;
    defaults.setValue("style", "sarang");
    defaults.setValue("themeMode", "light");
    AccentStore lightSarang(defaults, true);
    auto *house = new AccentHouse(&root, lightSarang, [&] { return systemAccent; });
    const int afterInstall = child->changes;
    EXPECT_EQ(afterInstall, 1);

    DesignEnvironment env = DesignScope::environment(child);
    const ThemePalette effective = StylePalette::effective(ThemeKey::Ondrel, ThemeVariant::Light, StyleKey::Sarang);
    EXPECT_EQ(env.theme, effective);
    EXPECT_EQ(env.style, StyleKey::Sarang);
    EXPECT_EQ(env.styleTokens().corner, StyleCorner::Chamfer);
    EXPECT_EQ(env.colorScheme, ColorScheme::Dark) << "a darkAqua palette forces the dark scheme on a light system";
    EXPECT_EQ(env.systemAccentHex, 0x30D158u);
    EXPECT_EQ(env.accent, house->paletteForTesting());
    EXPECT_EQ(house->themeForTesting(), effective);

    // One evaluation and one repaint per real store change.
    const int evaluations = house->evaluationCount();
    lightSarang.setSelection(AccentSelection::System);
    EXPECT_EQ(house->evaluationCount(), evaluations + 1);
    EXPECT_EQ(child->changes, afterInstall + 1);
    EXPECT_EQ(DesignScope::environment(child).accent,
              AccentPaletteResolver::resolvedPalette(AccentSource::system(0x30D158), effective));
    lightSarang.setSelection(AccentSelection::System);
    lightSarang.appearance().setStyle(StyleKey::Sarang);
    EXPECT_EQ(house->evaluationCount(), evaluations + 1) << "unchanged sets do not re-evaluate";

    lightSarang.appearance().setTheme(ThemeKey::Glacier);
    EXPECT_EQ(house->evaluationCount(), evaluations + 2);
    EXPECT_EQ(DesignScope::environment(child).theme.theme, ThemeKey::Glacier);

    // The system accent is read on each evaluation; the shell re-evaluates when it changes.
    systemAccent = 0xFF453A;
    house->reevaluate();
    EXPECT_EQ(DesignScope::environment(child).systemAccentHex, 0xFF453Au);
    // An evaluation that changes nothing does not repaint.
    const int changes = child->changes;
    house->reevaluate();
    EXPECT_EQ(child->changes, changes);
}

TEST_F(AccentHouseTest, MenuHouseSetsOnlyTheAccent)
{
    // An outer themed house sets a light theme; a menu house inside leaves it.
    defaults.setValue("themeMode", "light");
    defaults.setValue("theme", "seal");
    AccentStore outerStore(defaults, false);
    AccentHouse outer(&root, outerStore);
    QWidget *menu = child->parentWidget();
    MemoryDefaultsStore menuDefaults({{"accentPreset", "custom"}, {"accentCustomHex", 0x82A4BD}});
    AccentStore menuStore(menuDefaults, true);
    auto *menuHouse = new AccentHouse(menu, menuStore, {}, /*isMenuHouse=*/true);
    EXPECT_TRUE(menuHouse->isMenuHouseForTesting());
    EXPECT_EQ(menuHouse->systemAccentHexForTesting(), 0x007AFFu);

    const DesignEnvironment env = DesignScope::environment(child);
    EXPECT_EQ(env.theme, ThemeTable::palette(ThemeKey::Seal, ThemeVariant::Light));
    EXPECT_EQ(env.colorScheme, ColorScheme::Light);
    EXPECT_TRUE(env.menuHouse);
    EXPECT_EQ(env.accent, menuHouse->paletteForTesting());
    EXPECT_EQ(env.accentHex(DSAccentRole::Tint), env.accent.menuLight);
    EXPECT_EQ(env.accentHex(DSAccentRole::Mark), env.accent.mark);

    // Outside the menu house, tint is the accent text in any scheme.
    const DesignEnvironment outerEnv = DesignScope::environment(&root);
    EXPECT_FALSE(outerEnv.menuHouse);
    EXPECT_EQ(outerEnv.accentHex(DSAccentRole::Tint), outerEnv.accent.text);
}

TEST_F(AccentHouseTest, EveryHouseFollowsTheOneSystemAccentReader)
{
    // The reader answers after the houses exist, as the desktop portal does.
    ferrick::platform::FakeSystemAccentColor systemAccent;
    store.setSelection(AccentSelection::System);
    auto *themed = new AccentHouse(&root, store, systemAccent);
    QWidget menu;
    auto *menuHouse = new AccentHouse(&menu, store, systemAccent, /*isMenuHouse=*/true);
    EXPECT_EQ(DesignScope::environment(child).systemAccentHex, 0x007AFFu);

    systemAccent.setHex(0xFF9F0A);
    const DesignEnvironment env = DesignScope::environment(child);
    EXPECT_EQ(env.systemAccentHex, 0xFF9F0Au);
    EXPECT_EQ(env.accent,
              AccentPaletteResolver::resolvedPalette(AccentSource::system(0xFF9F0A), themed->themeForTesting()));
    EXPECT_EQ(menuHouse->systemAccentHexForTesting(), 0xFF9F0Au);
    EXPECT_EQ(DesignScope::environment(&menu).systemAccentHex, 0xFF9F0Au);

    // A house that has gone hears nothing more; the other still follows.
    delete menuHouse;
    const int evaluations = themed->evaluationCount();
    systemAccent.setHex(0x30D158);
    EXPECT_EQ(themed->evaluationCount(), evaluations + 1);
    EXPECT_EQ(DesignScope::environment(child).systemAccentHex, 0x30D158u);
}

// A window hosting a house of its own (the welcome and permission window, for
// one) is bound to the theme: the toolkit's menus, scroll bars and tips follow
// the light or dark appearance, as in the hub's panels. A house inside a
// window, or a menu house, leaves the window's appearance alone.
TEST_F(AccentHouseTest, AHouseAtTheTopOfAWindowGivesItTheThemesAppearance)
{
    using ferrick::platform::QtWindowAppearance::appearanceOf;
    AccentStore themed(defaults, true);
    themed.appearance().setMode(ThemeMode::Dark);
    new AccentHouse(&root, themed);
    ASSERT_EQ(DesignScope::environment(child).colorScheme, ColorScheme::Dark);
    EXPECT_EQ(appearanceOf(root), true);

    themed.appearance().setMode(ThemeMode::Light);
    const bool dark = DesignScope::environment(child).colorScheme == ColorScheme::Dark;
    EXPECT_FALSE(dark) << "the light mode of the default theme is light";
    EXPECT_EQ(appearanceOf(root), dark) << "followed on change";

    QWidget window;
    auto *inner = new QWidget(&window);
    new AccentHouse(inner, themed);
    QWidget menuWindow;
    new AccentHouse(&menuWindow, themed, {}, true);
    EXPECT_EQ(appearanceOf(window), std::nullopt);
    EXPECT_EQ(appearanceOf(*inner), std::nullopt);
    EXPECT_EQ(appearanceOf(menuWindow), std::nullopt);
}
