#include "FerrickSettings/AcknowledgementsPlan.h"
#include "FerrickSettings/AcknowledgementsSettingsSection.h"

#include <QAbstractButton>
#include <QApplication>

#include <gtest/gtest.h>

namespace ferrick::settings {
namespace {

design::DSLicenseNotice notice(const QString &name, std::optional<QString> text)
{
    design::DSLicenseNotice n;
    n.name = name;
    n.licenseName = text ? QStringLiteral("SIL Open Font License 1.1") : QStringLiteral("License file not found");
    n.text = std::move(text);
    return n;
}

TEST(AcknowledgementsPlanTest, IntroCountsTheTypefacesOrSaysNoneCouldBeRead)
{
    EXPECT_EQ(AcknowledgementsPlan::intro({}),
              QStringLiteral("The license texts could not be read from this copy of Ondrel."));
    const std::vector<design::DSLicenseNotice> four(4, notice(QStringLiteral("A"), QStringLiteral("t")));
    EXPECT_EQ(AcknowledgementsPlan::intro(four),
              QStringLiteral("Ondrel sets its text in these 4 typefaces. Each is bundled as published, with its license."));
}

TEST(AcknowledgementsPlanTest, OpenRowsShowTheirTextOrSayItIsMissing)
{
    const std::vector<design::DSLicenseNotice> notices{notice(QStringLiteral("Archivo"), QStringLiteral("OFL text")),
                                                       notice(QStringLiteral("Lost Sans"), std::nullopt)};
    QSet<QString> opened;
    auto rows = AcknowledgementsPlan::rows(notices, opened);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (AcknowledgementsPlan::Row{QStringLiteral("Archivo"), QStringLiteral("Archivo"),
                                                  QStringLiteral("SIL Open Font License 1.1"), std::nullopt,
                                                  QStringLiteral("Show"),
                                                  QStringLiteral("Show the license of Archivo")}));

    AcknowledgementsPlan::toggle(opened, QStringLiteral("Lost Sans"));
    rows = AcknowledgementsPlan::rows(notices, opened);
    EXPECT_FALSE(rows[0].body);
    EXPECT_EQ(rows[1].caption, QStringLiteral("License file not found"));
    EXPECT_EQ(rows[1].body, QStringLiteral("The license text of Lost Sans is not in this copy of Ondrel."));
    EXPECT_EQ(rows[1].buttonLabel, QStringLiteral("Hide the license of Lost Sans"));

    AcknowledgementsPlan::toggle(opened, QStringLiteral("Archivo"));
    EXPECT_EQ(AcknowledgementsPlan::rows(notices, opened)[0].body, QStringLiteral("OFL text"));
    // Show then Hide leaves the set as it was.
    AcknowledgementsPlan::toggle(opened, QStringLiteral("Archivo"));
    AcknowledgementsPlan::toggle(opened, QStringLiteral("Lost Sans"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST(AcknowledgementsSettingsSectionTest, TheButtonOpensOnlyItsOwnLicence)
{
    AcknowledgementsSettingsSection section({notice(QStringLiteral("Archivo"), QStringLiteral("OFL text")),
                                             notice(QStringLiteral("Inter"), QStringLiteral("Other text"))});
    QAbstractButton *show = nullptr;
    for (QAbstractButton *button : section.findChildren<QAbstractButton *>()) {
        if (button->accessibleName() == QStringLiteral("Show the license of Inter"))
            show = button;
    }
    ASSERT_NE(show, nullptr);
    show->click();
    QApplication::processEvents();
    EXPECT_EQ(section.opened(), QSet<QString>{QStringLiteral("Inter")});
    QStringList names;
    for (QAbstractButton *button : section.findChildren<QAbstractButton *>())
        names.append(button->accessibleName());
    EXPECT_TRUE(names.contains(QStringLiteral("Hide the license of Inter")));
    EXPECT_TRUE(names.contains(QStringLiteral("Show the license of Archivo")));
    // The pressed button is the one that now says "Hide": it keeps the focus.
    EXPECT_EQ(show->accessibleName(), QStringLiteral("Hide the license of Inter"));
    EXPECT_EQ(show->text(), QStringLiteral("Hide"));
}

} // namespace
} // namespace ferrick::settings
