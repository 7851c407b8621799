/*
 * Drives the text-check settings rows inside a shown window: it clicks the main switch, then one
 * language switch, and after each click looks at the settings object the rows were built over.
 * Visibility is checked along the way, which needs the window on show, because a child of a hidden
 * window counts as invisible. The finished rows are then painted to a PNG under the build folder.
 */
#include "BuildTree.h"
#include "FerrickApp/textcheck/TextCheckSettingsRows.h"
#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSwitch.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickTextCheck/TextCheckSettings.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

using textcheck::TextCheckLanguage;

TEST(TextCheckSettingsRowsTest, TheSwitchShowsTheLanguagesAndEveryRowWritesThrough)
{
    platform::MemoryDefaultsStore defaults;
    textcheck::TextCheckSettings settings(defaults);
    design::AccentStore accent(defaults, true);
    accent.appearance().setMode(design::ThemeMode::Dark);
    QWidget window;
    new design::AccentHouse(&window, accent);
    auto *layout = new QVBoxLayout(&window);
    // Has no parent until addWidget hands it to the window, which then deletes it. The settings
    // are declared before the window and so outlive the rows.
    auto *rows = new TextCheckSettingsRows(settings);
    layout->addWidget(rows);
    window.resize(560, 420);
    window.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(rows->switchRow()->accessibilityName().isEmpty(), false);
    EXPECT_FALSE(rows->languagesRow()->isVisible()) << "languages only while checking is on";
    rows->switchRow()->themedSwitch()->click();
    EXPECT_TRUE(settings.isEnabled());
    EXPECT_TRUE(rows->languagesRow()->isVisible());
    ASSERT_NE(rows->languageRow(TextCheckLanguage::es), nullptr);
    EXPECT_EQ(rows->languageRow(TextCheckLanguage::fr), nullptr) << "only the four offered languages";
    rows->languageRow(TextCheckLanguage::es)->themedSwitch()->click();
    // The click on es switched it off, so it was on once checking was enabled; the other three
    // offered languages remain.
    EXPECT_EQ(settings.enabledLanguages(),
              (std::set<TextCheckLanguage>{TextCheckLanguage::en, TextCheckLanguage::de, TextCheckLanguage::ru}));

    QCoreApplication::processEvents();
    QImage image(window.size(), QImage::Format_ARGB32);
    // render() is asked for the children alone, without the window's own background, so the
    // container colour has to be painted first.
    image.fill(design::DesignScope::environment(&window).themeColor(design::ThemeToken::Container));
    window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString dir = buildtree::binaryDir() + QStringLiteral("/textcheck-renders");
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + QStringLiteral("/experimental-rows.png")));
}

} // namespace
} // namespace ferrick::app
