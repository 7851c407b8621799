#include "FerrickClipboard/RichTextPayload.h"

#include <gtest/gtest.h>

using namespace ferrick::clipboard;

namespace {

struct Row {
    const char *name;
    QByteArray data;
    std::optional<QString> expected;
};

TEST(RichTextPayloadTest, RtfToText)
{
    const std::vector<Row> table = {
        {"plain paragraph", R"({\rtf1\ansi\ansicpg1252\cocoartf2709
{\fonttbl\f0\fswiss\fcharset0 Helvetica;}
{\colortbl;\red255\green255\blue255;}
\f0\fs24 \cf0 Hello \b bold\b0  world\par
Second line}
)", QStringLiteral("Hello bold world\nSecond line")},
        {"escaped braces and backslash", R"({\rtf1 a\{b\}c\\d})", QStringLiteral("a{b}c\\d")},
        {"hex escapes in the code page", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})", QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442")},
        {"unicode with fallback", R"({\rtf1\uc1 caf\u233e and \u8364?5})", QStringLiteral("caf\u00E9 and \u20AC5")},
        {"ignorable destination skipped", R"({\rtf1 {\*\generator Writer;}{\*\unknown junk}visible})", QStringLiteral("visible")},
        {"field result kept, instruction skipped", R"({\rtf1 {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt link}}})", QStringLiteral("link")},
        {"tab and special characters", R"({\rtf1 a\tab b\emdash c})", QStringLiteral("a\tb\u2014c")},
        {"not rtf", "Hello", std::nullopt},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RichTextPayload::plainTextFromRTF(row.data), row.expected);
    }
}

TEST(RichTextPayloadTest, HtmlToText)
{
    const std::vector<Row> table = {
        {"paragraphs and inline tags", "<html><head><title>T</title><style>p{}</style></head><body><p>Hello <b>bold</b>\n  world</p><p>Next</p></body></html>",
         QStringLiteral("Hello bold world\nNext")},
        {"line breaks and entities", "a<br>b &amp; c &lt;d&gt; &#233;&#x20AC;&nbsp;!", QStringLiteral("a\nb & c <d> \u00E9\u20AC\u00A0!")},
        {"script and comment hidden", "<script>alert(1)</script><!-- note -->shown", QStringLiteral("shown")},
        {"list items on their own lines", "<ul><li>one</li><li>two</li></ul>", QStringLiteral("one\ntwo")},
        {"table cells", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>", QStringLiteral("a\tb\nc\td")},
        {"preformatted keeps spaces", "<pre>a  b\n c</pre>", QStringLiteral("a  b\n c")},
        {"utf-8 text", "<p>\xD0\x9F\xD1\x80\xD0\xB8</p>", QStringLiteral("\u041F\u0440\u0438")},
        {"unknown entity left as is", "&bogus; x", QStringLiteral("&bogus; x")},
        {"reference names of up to eleven characters", "&#x0000000E9;&#x00000000E9;", QStringLiteral("\u00E9&#x00000000E9;")},
        {"invalid utf-8", "\xff\xfe<p>x</p>", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RichTextPayload::plainTextFromHTML(row.data), row.expected);
    }
}

TEST(RichTextPayloadTest, TextFullOfAmpersandsIsReadInOnePass)
{
    // Each '&' once looked for its ';' as far as the end of the text: this took minutes.
    const QByteArray ampersands(1 << 20, '&');
    EXPECT_EQ(RichTextPayload::plainTextFromHTML(ampersands), QString::fromLatin1(ampersands));
}

TEST(RichTextPayloadTest, ByKind)
{
    EXPECT_EQ(RichTextPayload::plainText("<b>x</b>", ClipboardItemKind::Html), QStringLiteral("x"));
    EXPECT_EQ(RichTextPayload::plainText("{\\rtf1 y}", ClipboardItemKind::Rtf), QStringLiteral("y"));
    for (const auto kind : {ClipboardItemKind::Text, ClipboardItemKind::Image, ClipboardItemKind::FileURL, ClipboardItemKind::Multi})
        EXPECT_EQ(RichTextPayload::plainText("<b>x</b>", kind), std::nullopt);
}

} // namespace
