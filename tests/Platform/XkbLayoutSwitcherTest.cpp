/*
 * Checks the keyboard layout switcher against a test X server whose keymap is changed by running
 * setxkbmap, and checks the splitting of layout and variant lists without any display. The ids tie
 * these together: a layout name, with its variant in brackets when there is one, is what listing
 * returns and selecting expects.
 */
#include "Platform/x11/XkbLayoutSwitcher.h"

#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

using namespace ferrick::platform;
using ferrick::testsupport::XvfbServer;

namespace {

bool setLayouts(const XvfbServer &server, const QStringList &args)
{
    QProcess process;
    // Only the child's copy of the environment gets the test server's DISPLAY, so the program does
    // not change the keyboard of the session running the tests.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(server.displayName()));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("setxkbmap"), args);
    // A program that is not installed or runs longer than ten seconds counts as a failure too.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TEST(XkbLayoutSwitcherTest, ListsTheGroupsAndLocksTheOneSelected)
{
    XvfbServer server;
    ONDREL_REQUIRE_XVFB(server);
    XkbLayoutSwitcher switcher(server.displayName());
    ASSERT_TRUE(switcher.isAvailable());
    // The layouts are set after the switcher was created, so it must report the new keymap. The
    // empty first item in ",mac" leaves us without a variant and gives mac to ru.
    ASSERT_TRUE(setLayouts(server, {QStringLiteral("-layout"), QStringLiteral("us,ru"), QStringLiteral("-variant"),
                                    QStringLiteral(",mac")}));

    const std::vector<KeyboardLayout> layouts = switcher.installedSelectable();
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[0].id, QStringLiteral("us"));
    EXPECT_EQ(layouts[1].id, QStringLiteral("ru(mac)"));
    EXPECT_FALSE(layouts[0].localizedName.isEmpty());
    EXPECT_NE(layouts[0].localizedName, layouts[1].localizedName);
    EXPECT_EQ(switcher.current(), layouts[0]);

    EXPECT_TRUE(switcher.select(QStringLiteral("ru(mac)")));
    EXPECT_EQ(switcher.current(), layouts[1]);
    // A layout the keymap does not hold, and no layout at all, select nothing.
    EXPECT_FALSE(switcher.select(QStringLiteral("de")));
    EXPECT_FALSE(switcher.select(QString()));
    EXPECT_EQ(switcher.current(), layouts[1]);
    EXPECT_TRUE(switcher.select(QStringLiteral("us")));
    EXPECT_EQ(switcher.current(), layouts[0]);
}

TEST(XkbLayoutSwitcherTest, WithoutADisplayThereAreNoLayouts)
{
    XkbLayoutSwitcher switcher(QByteArrayLiteral(":65000"));
    EXPECT_FALSE(switcher.isAvailable());
    EXPECT_TRUE(switcher.installedSelectable().empty());
    EXPECT_EQ(switcher.current(), std::nullopt);
    EXPECT_FALSE(switcher.select(QStringLiteral("us")));
}

struct RulesNamesCase {
    const char *name;
    const char *layouts;
    const char *variants;
    std::vector<QString> ids;
};

class XkbRulesNamesTest : public testing::TestWithParam<RulesNamesCase>
{};

TEST_P(XkbRulesNamesTest, GivesOneIDPerGroup)
{
    const RulesNamesCase &row = GetParam();
    EXPECT_EQ(XkbLayoutSwitcher::layoutIDs(row.layouts, row.variants), row.ids);
}

// Variants pair with layouts by position and missing ones count as empty: ",mac" gives us and
// ru(mac), while "intl" alone gives us(intl) and ru. XKB has at most four groups, so gb, the
// fifth, is dropped.
INSTANTIATE_TEST_SUITE_P(
    Rows, XkbRulesNamesTest,
    testing::Values(RulesNamesCase{"OneLayout", "us", "", {QStringLiteral("us")}},
                    RulesNamesCase{"TwoLayouts", "us,ru", "", {QStringLiteral("us"), QStringLiteral("ru")}},
                    RulesNamesCase{"VariantOnSecond", "us,ru", ",mac", {QStringLiteral("us"), QStringLiteral("ru(mac)")}},
                    RulesNamesCase{"VariantOnFirst", "us,ru", "intl", {QStringLiteral("us(intl)"), QStringLiteral("ru")}},
                    RulesNamesCase{"AtMostFourGroups", "us,ru,de,fr,gb", "",
                                   {QStringLiteral("us"), QStringLiteral("ru"), QStringLiteral("de"), QStringLiteral("fr")}},
                    RulesNamesCase{"Empty", "", "", {}}),
    [](const testing::TestParamInfo<RulesNamesCase> &info) { return info.param.name; });

} // namespace
