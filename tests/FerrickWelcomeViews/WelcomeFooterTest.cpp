/*
 * Checks that the footer turns a list of pages and a current step into its buttons, spoken names
 * and progress text, and that the layout holds while those change. The table cases compare a
 * rendered footer with the expected plan, and the layout tests cover the primary button's
 * position, the callbacks and the dots' pixels. The last test changes the design style under a
 * living footer and checks that the primary label is never cut.
 */
#include "FerrickWelcomeViews/WelcomeFooter.h"

#include "WelcomeViewsTesting.h"

#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSTextRoom.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/StylePalette.h"
#include "FerrickCore/EnumTraits.h"
#include "FerrickDesign/DSTextButton.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

namespace ferrick::welcome {
namespace {

// Page numbers are not positions: 1 and 2 do not occur, so step 3 is the second of these eleven
// pages.
const std::vector<int> allPages = {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const std::vector<int> writingRoad = {0, 3, 4, 5, 6, 10, 12};

struct FooterCase {
    const char *name;
    std::vector<int> pages;
    int step;
    bool backShown;
    QString back;
    QString skip; ///< empty: no Skip
    QString progress;
    QString primary;
    QString primaryLabel;
};

// gtest finds this by argument-dependent lookup, so it has to share the namespace of FooterCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const FooterCase &c, std::ostream *os) { *os << c.name; }

class WelcomeFooterTest : public ::testing::TestWithParam<FooterCase>
{
};

TEST_P(WelcomeFooterTest, DrawsThePlan)
{
    const FooterCase &row = GetParam();
    WelcomeFooter footer(WelcomeFooterPlan{row.pages, row.step}, {}, {}, {});
    (void)welcometest::render(footer, {560, WelcomeFooter::barHeight});
    EXPECT_EQ(footer.height(), 52);
    // isHidden() reports the button's own flag, whereas isVisible() would also depend on its
    // parents being shown.
    EXPECT_EQ(!footer.backButton()->isHidden(), row.backShown);
    // The name is checked for a hidden Back as well; with no page to go back to it is plain
    // "Back".
    EXPECT_EQ(footer.backButton()->accessibleName(), row.back);
    if (row.skip.isEmpty()) {
        EXPECT_EQ(footer.skipButton(), nullptr);
    } else {
        ASSERT_NE(footer.skipButton(), nullptr);
        EXPECT_EQ(footer.skipButton()->accessibleName(), row.skip);
    }
    // The footer has either dots or the try-it progress, and dots() is null in the second case.
    const QString progress = footer.dots() ? footer.dots()->accessibleName() : footer.tryProgress()->accessibleName();
    EXPECT_EQ(progress, row.progress);
    EXPECT_EQ(footer.primaryButton()->text(), row.primary);
    EXPECT_EQ(footer.primaryButton()->accessibleName(), row.primaryLabel);
    EXPECT_GE(footer.primaryButton()->width(), WelcomeFooter::primaryWidth);
    EXPECT_GE(footer.primaryButton()->width(), footer.primaryButton()->sizeHint().width());
}

// Progress counts positions in the list: step 3 of allPages is at index 1, so it reads "Step 2 of
// 11". On a probe of the writing road only the probes 5, 6 and 10 count, so step 6 reads "Try it 2
// of 3". Step 8 is not on that road and falls back to the first position, with no Back and "Step 1
// of 7", while its Skip still speaks of a probe.
INSTANTIATE_TEST_SUITE_P(
    Plans, WelcomeFooterTest,
    ::testing::Values(
        FooterCase{"IntroOfEleven", allPages, 0, false, QStringLiteral("Back"),
                   QStringLiteral("Skip the rest of the welcome"), QStringLiteral("Step 1 of 11"),
                   QStringLiteral("Continue"), QStringLiteral("Continue to Choose what's on")},
        FooterCase{"Modules", allPages, 3, true, QStringLiteral("Back to the welcome"),
                   QStringLiteral("Skip the rest of the welcome"), QStringLiteral("Step 2 of 11"),
                   QStringLiteral("Continue"), QStringLiteral("Continue to Set up")},
        FooterCase{"SetupBeforeTheHubProbe", allPages, 4, true, QStringLiteral("Back to Choose what's on"),
                   QStringLiteral("Skip the rest of the welcome"), QStringLiteral("Step 3 of 11"),
                   QStringLiteral("Continue"), QStringLiteral("Continue to the hub probe")},
        FooterCase{"DictationProbeOnTheWritingRoad", writingRoad, 6, true, QStringLiteral("Back to the hub probe"),
                   QStringLiteral("Skip this probe"), QStringLiteral("Try it 2 of 3"), QStringLiteral("Continue"),
                   QStringLiteral("Continue to the notes probe")},
        FooterCase{"Also", allPages, 11, true, QStringLiteral("Back to the notes probe"),
                   QStringLiteral("Skip the rest of the welcome"), QStringLiteral("Step 10 of 11"),
                   QStringLiteral("Continue"), QStringLiteral("Continue to the last page")},
        FooterCase{"Done", allPages, 12, true, QStringLiteral("Back to And also"), QString(),
                   QStringLiteral("Step 11 of 11"), QStringLiteral("Done"), QStringLiteral("Done, finish the welcome")},
        FooterCase{"OffTheRoad", writingRoad, 8, false, QStringLiteral("Back"),
                   QStringLiteral("Skip this probe"), QStringLiteral("Step 1 of 7"), QStringLiteral("Continue"),
                   QStringLiteral("Continue to Choose what's on")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WelcomeFooterLayout, ThePrimaryButtonStaysPutWhetherOrNotBackAndSkipShow)
{
    int x = -1;
    // Step 0 has no Back, step 12 has no Skip, and step 5 has both.
    for (const int step : {0, 5, 12}) {
        WelcomeFooter footer(WelcomeFooterPlan{allPages, step}, {}, {}, {});
        (void)welcometest::render(footer, {560, WelcomeFooter::barHeight});
        const int right = footer.primaryButton()->geometry().right();
        // QRect::right() is x + width - 1, so in a bar 560 wide with a margin of 20 the last pixel
        // column of the button is 539.
        EXPECT_EQ(right, 560 - 20 - 1) << step;
        if (x >= 0)
            EXPECT_EQ(footer.primaryButton()->x(), x) << step;
        x = footer.primaryButton()->x();
    }
}

TEST(WelcomeFooterLayout, TheButtonsCallTheirActions)
{
    int back = 0, skip = 0, primary = 0;
    // Step 5 is used because both side buttons exist there; on the last page skipButton() is null
    // and could not be clicked.
    WelcomeFooter footer(WelcomeFooterPlan{allPages, 5}, [&] { ++back; }, [&] { ++skip; }, [&] { ++primary; });
    footer.backButton()->click();
    footer.skipButton()->click();
    footer.primaryButton()->click();
    EXPECT_EQ(back, 1);
    EXPECT_EQ(skip, 1);
    EXPECT_EQ(primary, 1);
}

TEST(WelcomeFooterLayout, DotsMarkTheCurrentPage)
{
    WelcomeProgressDots dots(11, 2, QStringLiteral("Step 3 of 11"));
    // Eleven dots of 6 and ten gaps of 6 make a width of 126.
    EXPECT_EQ(dots.sizeHint(), QSize(11 * 6 + 10 * 6, 6));
    const QImage image = welcometest::render(dots, dots.sizeHint());
    // Dots start every 12 pixels. The current one has index 2 and starts at 24, so its centre is
    // at 27; the first dot's centre is at 3 and the last one's at 123.
    const QColor current = image.pixelColor(2 * 12 + 3, 3);
    const QColor other = image.pixelColor(3, 3);
    EXPECT_NE(current, other);
    EXPECT_EQ(other, image.pixelColor(10 * 12 + 3, 3));
}

} // namespace
} // namespace ferrick::welcome

namespace ferrick::welcome {

// The primary button keeps "Continue" whole in every style: its width is
// measured in the face and case the footer draws in, also when the footer
// was built before it joined the window's design scope.
TEST(WelcomeFooterLayout, ContinueHasItsRoomInEveryStyle)
{
    // The fonts must be registered before anything is measured, or the widths would come from a
    // substitute face.
    design::DSFontRegistry::registerBundled();
    QWidget window;
    design::DesignScope *scope = design::DesignScope::install(&window);
    auto *footer = new WelcomeFooter(WelcomeFooterPlan{allPages, 4}, {}, {}, {});
    // The footer was built without a parent and joins the window only here. From now on the window
    // owns it and deletes it.
    footer->setParent(&window);
    window.resize(560, WelcomeFooter::barHeight);
    footer->resize(560, WelcomeFooter::barHeight);
    window.show();
    // The same footer goes through the styles one after another, so a width left over from the
    // style before would show up too.
    for (const design::StyleKey style :
         {design::StyleKey::Sarang, design::StyleKey::Manual, design::StyleKey::Painted, design::StyleKey::Ondrel}) {
        design::DesignEnvironment env;
        env.theme = design::StylePalette::effective(design::ThemeKey::Ondrel, design::ThemeVariant::Dark, style);
        env.style = style;
        scope->setEnvironment(env);
        // Delivers the events that the style change has queued; activating the layout then applies
        // the new size hints at once. Without both steps the checks could still see the previous
        // style's geometry.
        QCoreApplication::sendPostedEvents();
        footer->layout()->activate();
        EXPECT_EQ(footer->primaryButton()->text(), QStringLiteral("Continue"));
        EXPECT_GE(footer->primaryButton()->width(), footer->primaryButton()->sizeHint().width())
            << core::rawValue(style).toStdString();
        EXPECT_TRUE(design::DSTextRoom::cutTexts(footer->primaryButton()).empty()) << core::rawValue(style).toStdString();
    }
}

} // namespace ferrick::welcome
