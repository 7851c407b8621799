#include "FerrickNotes/NotesHubAdapter.h"

#include "FerrickCore/HubContent.h"

#include <gtest/gtest.h>

namespace ferrick::notes {
namespace {

Note noteOf(const QString &text)
{
    Note note;
    note.text = text;
    return note;
}

TEST(NotesHubAdapter, TheConfirmationShowsTheFirstLineCutAfterFortyCharacters)
{
    EXPECT_EQ(NotesHubAdapter::confirmationText(noteOf(QStringLiteral("\n\nFirst\nSecond"))), QStringLiteral("Note saved: First"));
    EXPECT_EQ(NotesHubAdapter::confirmationText(noteOf(QString())), QStringLiteral("Note saved: "));
    const QString forty(40, QLatin1Char('x'));
    EXPECT_EQ(NotesHubAdapter::confirmationText(noteOf(forty)), QStringLiteral("Note saved: ") + forty);
    EXPECT_EQ(NotesHubAdapter::confirmationText(noteOf(forty + QStringLiteral("y"))),
              QStringLiteral("Note saved: ") + forty + QStringLiteral("\u2026"));
    // Forty user-perceived characters, not forty UTF-16 units.
    const QString flags = QString(QStringLiteral("\U0001F1E9\U0001F1EA")).repeated(40);
    EXPECT_EQ(NotesHubAdapter::confirmationText(noteOf(flags)), QStringLiteral("Note saved: ") + flags);
}

} // namespace
} // namespace ferrick::notes
