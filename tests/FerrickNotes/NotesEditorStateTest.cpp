/*
 * Checks the editor's draft state on its own, with no store, view or clock. Each test builds a
 * state, calls its methods directly and compares the resulting fields. Together they cover
 * switching between text and checklist, changes to single lines, the start and end of an editing
 * session, and the JSON round trip.
 */
#include "FerrickNotes/NotesEditorState.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace ferrick::notes {
namespace {

// Keeps the order of draftItems without sorting, so a comparison checks order as well as
// positions. The ids are left out because they differ on each run.
std::vector<std::pair<QString, qint64>> lines(const NotesEditorState &state)
{
    std::vector<std::pair<QString, qint64>> result;
    for (const NoteItem &item : state.draftItems)
        result.emplace_back(item.text, item.position);
    return result;
}

TEST(NotesEditorState, ConvertingToAListKeepsLineNumbersAsPositions)
{
    NotesEditorState state;
    state.draft = QStringLiteral("a\n  \n  b  ");
    state.convertToChecklist();
    EXPECT_EQ(lines(state), (std::vector<std::pair<QString, qint64>>{{QStringLiteral("a"), 0}, {QStringLiteral("b"), 2}}));
    EXPECT_EQ(state.draft, QString());
    // A new line takes the line count as position, even where a line already has it.
    EXPECT_TRUE(state.addItem(QStringLiteral(" c ")));
    EXPECT_EQ(state.draftItems.back().position, 2);
    EXPECT_FALSE(state.addItem(QStringLiteral(" \t")));
    EXPECT_EQ(state.draftItems.size(), 3u);

    NotesEditorState blank;
    // With no line left after trimming there are no items, so the state stays a text note.
    blank.draft = QStringLiteral("  \n ");
    blank.convertToChecklist();
    EXPECT_FALSE(blank.isChecklist());
}

TEST(NotesEditorState, ConvertingToTextJoinsByPositionAfterTheHeading)
{
    NotesEditorState state;
    state.draft = QStringLiteral("Heading");
    // Stored as c, a, b, so only sorting by position can give a, b, c. The tick on "c" leaves no
    // mark in the text.
    state.draftItems = {NoteItem{QUuid::createUuid(), QStringLiteral("c"), true, 2},
                        NoteItem{QUuid::createUuid(), QStringLiteral("a"), false, 0},
                        NoteItem{QUuid::createUuid(), QStringLiteral("b"), false, 1}};
    state.convertToText();
    EXPECT_EQ(state.draft, QStringLiteral("Heading\na\nb\nc"));
    EXPECT_FALSE(state.isChecklist());
}

TEST(NotesEditorState, RemovingRenumbersAndUpdatingRefusesBlankText)
{
    NotesEditorState state;
    state.addItem(QStringLiteral("a"));
    state.addItem(QStringLiteral("b"));
    state.addItem(QStringLiteral("c"));
    const QUuid b = state.draftItems[1].id;
    state.toggleItem(b);
    EXPECT_TRUE(state.draftItems[1].isChecked);
    EXPECT_FALSE(state.updateItem(b, QStringLiteral("   ")));
    EXPECT_TRUE(state.updateItem(b, QStringLiteral("  bee ")));
    EXPECT_EQ(state.draftItems[1].text, QStringLiteral("bee"));
    // Removing position 0 closes the gap: "bee" moves from 1 to 0 and "c" from 2 to 1.
    state.removeItem(state.draftItems[0].id);
    EXPECT_EQ(lines(state), (std::vector<std::pair<QString, qint64>>{{QStringLiteral("bee"), 0}, {QStringLiteral("c"), 1}}));
}

TEST(NotesEditorState, SessionsFollowTheEditedNote)
{
    Note note = *Note::create(QStringLiteral("stored"), 1);
    // Set on the field after create, so the check below shows that beginEditing keeps outer
    // spaces.
    note.text = QStringLiteral(" stored ");
    note.isPinned = true;
    // Positions 7 and 3 are reversed and have gaps; beginEditing must put 3 in front.
    note.items = {NoteItem{QUuid::createUuid(), QStringLiteral("second"), false, 7},
                  NoteItem{QUuid::createUuid(), QStringLiteral("first"), false, 3}};
    NotesEditorState state;
    EXPECT_EQ(state.commitTitle(), QStringLiteral("Save Note"));
    state.noteWasDeleted(note.id);
    EXPECT_EQ(state, NotesEditorState{});
    state.beginEditing(note);
    EXPECT_EQ(state.draft, QStringLiteral(" stored "));
    EXPECT_EQ(state.draftItems.front().text, QStringLiteral("first"));
    EXPECT_EQ(state.commitTitle(), QStringLiteral("Update Note"));
    EXPECT_TRUE(state.showsCancel());
    // Another note's deletion leaves the session open; only the edited note's own id resets it.
    state.noteWasDeleted(QUuid::createUuid());
    EXPECT_TRUE(state.editingID.has_value());
    state.noteWasDeleted(note.id);
    EXPECT_EQ(state, NotesEditorState{});
}

TEST(NotesEditorState, JsonNeedsItsThreeRequiredKeys)
{
    NotesEditorState state;
    state.attachAutosavedID(QUuid::createUuid());
    state.draft = QStringLiteral("text");
    state.addItem(QStringLiteral("line"));
    EXPECT_EQ(NotesEditorState::fromJson(state.toJson()), state);
    QJsonObject missing = state.toJson();
    missing.remove(QStringLiteral("draftItems"));
    EXPECT_FALSE(NotesEditorState::fromJson(missing).has_value());
    QJsonObject noID = state.toJson();
    // Unlike draftItems, this key may be absent.
    noID.remove(QStringLiteral("editingID"));
    EXPECT_TRUE(NotesEditorState::fromJson(noID).has_value());
}

} // namespace
} // namespace ferrick::notes
