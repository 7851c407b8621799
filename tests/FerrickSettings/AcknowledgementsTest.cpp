/*
 * Checks the list of typeface licences at two levels. The plan functions are tested on plain
 * values: notices and a set of opened names go in, rows come out, and toggle changes the set
 * between two calls. The section is then driven as a widget, by clicking its buttons and reading
 * back accessible names, labels and the opened set. The last test depends on its order: open a
 * licence, measure it, connect the layout counter, then press the other row.
 */
#include "FerrickSettings/AcknowledgementsPlan.h"
#include "FerrickSettings/AcknowledgementsSettingsSection.h"

#include "FerrickSettings/SettingsLabel.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace ferrick::settings {
namespace {

// A nullopt text stands for a licence file that was not found, and the licence name follows from
// it, so the two fields cannot disagree in a test.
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
    // Four copies of one notice give "4 typefaces": the sentence counts entries, not distinct
    // names.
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
    // A closed row has nullopt as its body, not an empty string. Comparing whole rows also pins
    // the fields that the later checks skip.
    EXPECT_EQ(rows[0], (AcknowledgementsPlan::Row{QStringLiteral("Archivo"), QStringLiteral("Archivo"),
                                                  QStringLiteral("SIL Open Font License 1.1"), std::nullopt,
                                                  QStringLiteral("Show"),
                                                  QStringLiteral("Show the license of Archivo")}));

    // toggle changes the set in place and rows returns a fresh value, so the rows have to be
    // computed again after each toggle.
    AcknowledgementsPlan::toggle(opened, QStringLiteral("Lost Sans"));
    rows = AcknowledgementsPlan::rows(notices, opened);
    // Archivo stays closed while Lost Sans is open: the set is looked up by name for each row.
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
    // The accessible name tells the buttons apart, since it carries the typeface while the visible
    // text is the same short word on each closed row.
    for (QAbstractButton *button : section.findChildren<QAbstractButton *>()) {
        if (button->accessibleName() == QStringLiteral("Show the license of Inter"))
            show = button;
    }
    ASSERT_NE(show, nullptr);
    show->click();
    // Delivers whatever the click left in the event queue before the section is read again.
    QApplication::processEvents();
    EXPECT_EQ(section.opened(), QSet<QString>{QStringLiteral("Inter")});
    QStringList names;
    // The buttons are collected anew, so this holds whether the section relabels a button or
    // replaces it. The check on show below is the stricter one.
    for (QAbstractButton *button : section.findChildren<QAbstractButton *>())
        names.append(button->accessibleName());
    EXPECT_TRUE(names.contains(QStringLiteral("Hide the license of Inter")));
    EXPECT_TRUE(names.contains(QStringLiteral("Show the license of Archivo")));
    // The pressed button is the one that now says "Hide": it keeps the focus.
    EXPECT_EQ(show->accessibleName(), QStringLiteral("Hide the license of Inter"));
    EXPECT_EQ(show->text(), QStringLiteral("Hide"));
}

// A licence is some thousand characters in a selectable label, whose every
// measure lays its whole document out. The page measures its labels again
// whenever any row in it shows or hides; an open licence must not be laid out
// again then, or the hub freezes for as long as each press takes.
TEST(AcknowledgementsSettingsSectionTest, AnOpenLicenceIsNotLaidOutAgainWhenAnotherRowChanges)
{
    // 60 sentences of 123 characters make 7380 characters, enough to wrap to many lines at the
    // section's width of 560.
    QString longText;
    for (int line = 0; line < 60; ++line)
        longText += QStringLiteral("Permission is hereby granted to use, study, copy, merge, embed, modify, "
                                   "redistribute and sell copies of the Font Software. ");
    AcknowledgementsSettingsSection section({notice(QStringLiteral("Archivo"), longText),
                                             notice(QStringLiteral("Inter"), QStringLiteral("Other text"))});
    // The section needs a size and must be shown before anything is measured: the search for the
    // licence label below asks isVisible, which is false while a parent is hidden.
    section.resize(560, 400);
    section.show();
    // Searches by the current accessible name, so a "Show ..." name finds a row only while it is
    // closed. The result is nullptr when no button matches.
    const auto button = [&](const QString &name) {
        for (QAbstractButton *b : section.findChildren<QAbstractButton *>()) {
            if (b->accessibleName() == name)
                return b;
        }
        // The cast gives both returns the same type. A bare nullptr would have its own type and
        // the lambda's return type could not be deduced.
        return static_cast<QAbstractButton *>(nullptr);
    };
    QAbstractButton *archivo = button(QStringLiteral("Show the license of Archivo"));
    ASSERT_NE(archivo, nullptr);
    archivo->click();
    QApplication::processEvents();
    SettingsLabel *licence = nullptr;
    for (SettingsLabel *label : section.findChildren<SettingsLabel *>()) {
        // Text and visibility together pick the body of the open row.
        if (label->isVisible() && label->text() == longText)
            licence = label;
    }
    ASSERT_NE(licence, nullptr);
    auto *document = licence->findChild<QTextDocument *>();
    ASSERT_NE(document, nullptr) << "a selectable label lays its text out in a document";
    const int widthShown = licence->width();
    // This first measure comes before the counter is connected, so the layout it may cause is not
    // counted.
    const int heightShown = licence->heightForWidth(widthShown);
    EXPECT_GT(heightShown, 10 * licence->fontMetrics().lineSpacing()) << "the licence wraps to many lines";

    // documentSizeChanged serves as the sign of a layout. The lambda writes to a local variable,
    // and the connection is cut before the text is changed on purpose further down.
    int layouts = 0;
    const QMetaObject::Connection counting = QObject::connect(
        document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, [&] { ++layouts; });
    QAbstractButton *inter = button(QStringLiteral("Show the license of Inter"));
    ASSERT_NE(inter, nullptr);
    // Four presses are two full rounds of open and close, so Inter ends closed as it began.
    for (int press = 0; press < 4; ++press) {
        inter->click(); // the row below shows its text, then hides it
        QApplication::processEvents();
    }
    QObject::disconnect(counting);
    EXPECT_EQ(layouts, 0) << "the open licence was laid out again while another row changed";
    EXPECT_EQ(licence->width(), widthShown);

    // The height follows a change of text and of width, as a fresh label measures it.
    licence->setText(longText + longText);
    SettingsLabel fresh(longText + longText, design::DSFont::content(11, design::DSWeight::regular),
                        design::DSInkRole::Text, true);
    // Font and margins both enter into the height, so the fresh label takes them from the shown
    // one. Otherwise the two could differ for reasons other than text and width.
    fresh.setFont(licence->font());
    fresh.setContentsMargins(licence->contentsMargins());
    // The first width comes back last, so a height remembered from the half width would show up as
    // a mismatch.
    for (const int width : {widthShown, widthShown / 2, widthShown})
        EXPECT_EQ(licence->heightForWidth(width), fresh.heightForWidth(width)) << width;
    // Twice the text at the same width has to be taller, which fails if the label still answers
    // with the height of its old text.
    EXPECT_GT(licence->heightForWidth(widthShown), heightShown);
}

} // namespace
} // namespace ferrick::settings
