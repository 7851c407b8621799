/*
 * Checks the note value type in memory, with no database: creation, title, splitting a body into
 * lines and joining them again, display order and JSON, then how stored identifiers are parsed.
 * Each case builds its input, makes the call and compares the returned value, with an empty
 * optional standing for refused input. Titles and identifiers run as tables whose rows carry their
 * own names. Those names end up in the test names, so they must be unique within a table and hold
 * letters and digits only.
 */
#include "FerrickNotes/Note.h"
#include "FerrickNotes/NoteFolder.h"
#include "FerrickNotes/NotesText.h"

#include <gtest/gtest.h>

namespace ferrick::notes {
namespace {

// The identifier is random on each call, so most expectations look at text and position rather
// than at whole lines.
NoteItem item(const QString &text, qint64 position, bool checked = false)
{
    return NoteItem{QUuid::createUuid(), text, checked, position};
}

TEST(Note, CreateTrimsTheOuterWhiteSpaceAndRefusesABlankText)
{
    // The no-break space and the line separator are in the sample because trimming has to cover
    // Unicode white space, not just the ASCII kinds.
    EXPECT_FALSE(Note::create(QStringLiteral(" \t\n\u00A0\u2028 "), 1).has_value());
    const std::optional<Note> note = Note::create(QStringLiteral("  first\nsecond \n"), 7);
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->text, QStringLiteral("first\nsecond"));
    EXPECT_EQ(note->createdAt, 7);
    // Each operand asks whether the optional holds a value, so a time of 0 stored by mistake would
    // fail here too.
    EXPECT_FALSE(note->updatedAt || note->colour || note->archivedAt || note->folderID || note->deletedAt);
    EXPECT_FALSE(note->isPinned);
    EXPECT_TRUE(note->items.empty());
    EXPECT_FALSE(NoteFolder::create(QStringLiteral(" \n"), 0).has_value());
}

struct TitleCase {
    const char *name;
    QString text;
    std::vector<QString> items;
    QString title;
};

class NoteTitle : public testing::TestWithParam<TitleCase>
{
};

TEST_P(NoteTitle, IsTheFirstLineAsTypedOrTheFirstItem)
{
    Note note;
    note.text = GetParam().text;
    // The position is the list's size before the push, so "B", "A" get 0 and 1, and "B" is first
    // although it sorts after "A".
    for (const QString &text : GetParam().items)
        note.items.push_back(item(text, qint64(note.items.size())));
    EXPECT_EQ(note.displayTitle(), GetParam().title);
}

// Empty lines before the text are passed over, but a first line of spaces is not: "   \ntext"
// gives the first item or an empty title, never "text". A title keeps its outer spaces, yet loses
// the carriage return of a CRLF break.
INSTANTIATE_TEST_SUITE_P(
    Table, NoteTitle,
    testing::Values(TitleCase{"LeadingBreaks", QStringLiteral("\n\nFirst\nSecond"), {}, QStringLiteral("First")},
                    TitleCase{"SpacesKept", QStringLiteral("  word  \nnext"), {}, QStringLiteral("  word  ")},
                    TitleCase{"BlankFirstLineTakesTheItem", QStringLiteral("   \ntext"), {QStringLiteral("B"), QStringLiteral("A")},
                              QStringLiteral("B")},
                    TitleCase{"BlankFirstLineWithoutItems", QStringLiteral("   \ntext"), {}, QString()},
                    TitleCase{"CarriageReturnLineFeed", QStringLiteral("one\r\ntwo"), {}, QStringLiteral("one")}),
    [](const testing::TestParamInfo<TitleCase> &info) { return std::string(info.param.name); });

TEST(Note, ItemsFromBodyUseLineNumbersAndSkipBlankLines)
{
    Note note;
    // The empty line takes no number, while the line of spaces takes one and is then dropped: a is
    // 0, b is 1, the spaces are 2 and c is 3. Positions may therefore have gaps.
    note.text = QStringLiteral("a\n\n  b  \n   \r\nc");
    const std::vector<NoteItem> items = note.itemsFromBody();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, QStringLiteral("a"));
    EXPECT_EQ(items[0].position, 0);
    EXPECT_EQ(items[1].text, QStringLiteral("b"));
    EXPECT_EQ(items[1].position, 1);
    EXPECT_EQ(items[2].text, QStringLiteral("c"));
    EXPECT_EQ(items[2].position, 3);
    EXPECT_FALSE(items[2].isChecked);
}

TEST(Note, BodyFromItemsSortsByPositionStably)
{
    Note note;
    // "b" and "c" share position 2, so only a stable sort is sure to keep them in list order after
    // "a" at 0.
    note.items = {item(QStringLiteral("b"), 2), item(QStringLiteral("a"), 0), item(QStringLiteral("c"), 2)};
    EXPECT_EQ(note.bodyFromItems(), QStringLiteral("a\nb\nc"));
}

TEST(NoteItem, DisplayOrderPutsTickedLinesLast)
{
    // "c0" has the lowest position of all and still follows "u3": the tick decides first, and
    // position only orders lines within each group.
    const std::vector<NoteItem> order = NoteItem::displayOrder(
        {item(QStringLiteral("u3"), 3), item(QStringLiteral("c1"), 1, true), item(QStringLiteral("u1"), 1),
         item(QStringLiteral("c0"), 0, true)});
    std::vector<QString> texts;
    for (const NoteItem &line : order)
        texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("u1"), QStringLiteral("u3"), QStringLiteral("c0"),
                                           QStringLiteral("c1")}));
}

TEST(Note, JsonRoundTripsAndRefusesAnUnknownColour)
{
    Note note = *Note::create(QStringLiteral("text"), 5);
    note.updatedAt = 6;
    note.colour = NoteColour::Teal;
    note.folderID = QUuid::createUuid();
    note.items = {item(QStringLiteral("line"), 4, true)};
    const QJsonObject json = note.toJson();
    EXPECT_FALSE(json.contains(QStringLiteral("archivedAt")));
    EXPECT_EQ(json.value(QStringLiteral("colour")).toString(), QStringLiteral("teal"));
    // The left side is an optional, so a refused parse fails this comparison as well as a changed
    // field.
    EXPECT_EQ(Note::fromJson(json), note);

    QJsonObject wrong = json;
    // Raw colour names are case-sensitive, and an unknown one refuses the whole note instead of
    // dropping the colour.
    wrong.insert(QStringLiteral("colour"), QStringLiteral("Red"));
    EXPECT_FALSE(Note::fromJson(wrong).has_value());
    // Starts again from the good object, so that the removed key is the only reason left for a
    // refusal.
    wrong = json;
    wrong.remove(QStringLiteral("isPinned"));
    EXPECT_FALSE(Note::fromJson(wrong).has_value());
    EXPECT_FALSE(noteColourFromRaw(QStringLiteral("Red")).has_value());
    EXPECT_EQ(noteColourFromRaw(QStringLiteral("red")), NoteColour::Red);
}

struct IdentifierCase {
    const char *name;
    QString text;
    bool parses;
};

class StoredIdentifier : public testing::TestWithParam<IdentifierCase>
{
};

// Rows are read as UTF-8 bytes; both readings must agree on what an identifier is.
TEST_P(StoredIdentifier, ParsesTheSameFromTextAndFromUtf8)
{
    const IdentifierCase &row = GetParam();
    const std::optional<QUuid> fromText = NotesText::parseIdentifier(row.text);
    // Kept in a variable because the view passed below does not own its bytes.
    const QByteArray utf8 = row.text.toUtf8();
    EXPECT_EQ(fromText.has_value(), row.parses);
    // Comparing the optionals covers both outcomes: either both readings refuse, or both give the
    // same identifier.
    EXPECT_EQ(NotesText::parseIdentifier(QByteArrayView(utf8)), fromText);
    // Whatever parses is what Qt reads in the same text.
    if (fromText)
        EXPECT_EQ(*fromText, QUuid::fromString(row.text));
}

// Several refused rows keep the full 36 characters, so a length check alone would let them
// through: one has a hyphen moved, one has 0 in place of each hyphen, one ends in G. Braces are
// refused although QUuid::fromString takes them. The nil identifier parses, which is why the
// result is an optional and not a null QUuid.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredIdentifier,
    testing::Values(IdentifierCase{"AsStored", QStringLiteral("0F2B6A3C-1D4E-4F5A-8B6C-7D8E9F0A1B2C"), true},
                    IdentifierCase{"LowerCase", QStringLiteral("0f2b6a3c-1d4e-4f5a-8b6c-7d8e9f0a1b2c"), true},
                    IdentifierCase{"MixedCase", QStringLiteral("0f2B6a3C-1d4E-4f5A-8b6C-7d8E9f0A1b2C"), true},
                    IdentifierCase{"Nil", QStringLiteral("00000000-0000-0000-0000-000000000000"), true},
                    IdentifierCase{"HyphenMoved", QStringLiteral("0F2B6A3C1-D4E-4F5A-8B6C-7D8E9F0A1B2C"), false},
                    IdentifierCase{"NoHyphens", QStringLiteral("0F2B6A3C01D4E04F5A08B6C07D8E9F0A1B2C"), false},
                    IdentifierCase{"LetterPastF", QStringLiteral("0F2B6A3C-1D4E-4F5A-8B6C-7D8E9F0A1B2G"), false},
                    IdentifierCase{"Braces", QStringLiteral("{0F2B6A3C-1D4E-4F5A-8B6C-7D8E9F0A1B2C}"), false},
                    IdentifierCase{"OneShort", QStringLiteral("0F2B6A3C-1D4E-4F5A-8B6C-7D8E9F0A1B2"), false},
                    IdentifierCase{"NotHex", QStringLiteral("not-a-uuid-but-thirty-six-characters"), false},
                    // 36 characters, 37 bytes; and 36 bytes, 35 characters.
                    IdentifierCase{"NonAsciiCharacter", QStringLiteral("0F2B6A3C-1D4E-4F5A-8B6C-7D8E9F0A1B2Ü"), false},
                    IdentifierCase{"NonAsciiBytes", QStringLiteral("0F2B6A3C-1D4E-4F5A-8B6C-7D8E9F0A1BÜ"), false},
                    IdentifierCase{"Empty", QString(), false}),
    [](const testing::TestParamInfo<IdentifierCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace ferrick::notes
