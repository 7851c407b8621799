/*
 * Checks two pure conversions of accessibility data: character offsets to QString offsets, and
 * toolkit role names to AX role names.
 */
#include "Platform/dbus/AtspiFocusedText.h"

#include <gtest/gtest.h>

using ferrick::platform::AtspiFocusedText;

TEST(AtspiFocusedText, CharacterOffsetsBecomeUtf16Offsets)
{
    // Four characters in five UTF-16 units: a at 0, the emoji at 1 and 2, b at 3, é at 4. Offset 4
    // is the end of the text and still valid; 5 is past it.
    const QString text = QStringLiteral("a\U0001F600b\u00E9");
    EXPECT_EQ(AtspiFocusedText::utf16Offset(text, 0), 0);
    EXPECT_EQ(AtspiFocusedText::utf16Offset(text, 1), 1);
    EXPECT_EQ(AtspiFocusedText::utf16Offset(text, 2), 3) << "the emoji is two UTF-16 units";
    EXPECT_EQ(AtspiFocusedText::utf16Offset(text, 4), 5);
    EXPECT_FALSE(AtspiFocusedText::utf16Offset(text, 5));
    EXPECT_FALSE(AtspiFocusedText::utf16Offset(text, -1));
}

TEST(AtspiFocusedText, ToolkitRolesInTheClassifiersTerms)
{
    EXPECT_EQ(AtspiFocusedText::roleInAXTerms(QStringLiteral("entry")), QStringLiteral("AXTextField"));
    EXPECT_EQ(AtspiFocusedText::roleInAXTerms(QStringLiteral("terminal")), QStringLiteral("AXTextArea"));
    EXPECT_EQ(AtspiFocusedText::roleInAXTerms(QStringLiteral("push button")), QStringLiteral("AXButton"));
    // A role without a counterpart comes back unchanged.
    EXPECT_EQ(AtspiFocusedText::roleInAXTerms(QStringLiteral("filler")), QStringLiteral("filler"));
}
