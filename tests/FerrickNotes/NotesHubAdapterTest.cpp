/*
 * Checks the short confirmation a saved note puts on the hub, both its wording and its time on the
 * surface. The wording test calls the static confirmationText directly and needs no surface. The
 * other test drives one adapter over a ReferenceHubSurface and reads the result back from it; its
 * steps run in order, each starting from the contents the last one left.
 */
#include "FerrickNotes/NotesHubAdapter.h"

#include "FerrickCore/HubContent.h"
#include "FerrickCore/ReferenceHubSurface.h"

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
    // Leading empty lines are skipped, so the first line with text is used.
    EXPECT_EQ(NotesHubAdapter::confirmationText(noteOf(QStringLiteral("\n\nFirst\nSecond"))), QStringLiteral("Note saved: First"));
    EXPECT_EQ(NotesHubAdapter::confirmationText(noteOf(QString())), QStringLiteral("Note saved: "));
    const QString forty(40, QLatin1Char('x'));
    // Exactly forty characters pass whole; the forty-first, below, brings the cut and the
    // ellipsis.
    EXPECT_EQ(NotesHubAdapter::confirmationText(noteOf(forty)), QStringLiteral("Note saved: ") + forty);
    EXPECT_EQ(NotesHubAdapter::confirmationText(noteOf(forty + QStringLiteral("y"))),
              QStringLiteral("Note saved: ") + forty + QStringLiteral("\u2026"));
    // Forty user-perceived characters, not forty UTF-16 units.
    const QString flags = QString(QStringLiteral("\U0001F1E9\U0001F1EA")).repeated(40);
    // Each flag is two code points, or four UTF-16 units, so this text is 160 units long; cutting
    // at forty units would leave ten flags.
    EXPECT_EQ(NotesHubAdapter::confirmationText(noteOf(flags)), QStringLiteral("Note saved: ") + flags);
}

TEST(NotesHubAdapter, AConfirmationReplacesTheLastAndDismissRemovesItOnce)
{
    core::ReferenceHubSurface surface;
    NotesHubAdapter adapter(surface);
    adapter.dismiss();
    EXPECT_FALSE(surface.hasContent()) << "dismissing before any confirmation asks nothing of the surface";

    const core::HubContentID first = adapter.presentSavedConfirmation(noteOf(QStringLiteral("Groceries\nmilk")));
    // Asserted, not expected, because front() below needs an element.
    ASSERT_EQ(surface.contents().size(), 1);
    const core::HubContent shown = surface.contents().front();
    EXPECT_EQ(shown.id, first);
    EXPECT_EQ(shown.module, core::ModuleID::Notes);
    EXPECT_EQ(shown.previewText, QStringLiteral("Note saved: Groceries"));
    EXPECT_EQ(shown.lifetime, core::HubContentLifetime::notification);

    // The second confirmation takes the first one's place.
    const core::HubContentID second = adapter.presentSavedConfirmation(noteOf(QStringLiteral("Call back")));
    EXPECT_NE(second, first);
    ASSERT_EQ(surface.contents().size(), 1);
    EXPECT_EQ(surface.contents().front().id, second);
    EXPECT_EQ(surface.contents().front().previewText, QStringLiteral("Note saved: Call back"));

    // Dismissing removes it; a second dismissal leaves other content alone.
    adapter.dismiss();
    EXPECT_FALSE(surface.hasContent());
    // Shares module and lifetime with a confirmation, so a dismissal that cleared by either would
    // wrongly remove it.
    const core::HubContent other{core::HubContentID::make(), core::ModuleID::Notes, QStringLiteral("someone else's"),
                                 core::HubContentLifetime::notification};
    surface.present(other);
    adapter.dismiss();
    ASSERT_EQ(surface.contents().size(), 1);
    EXPECT_EQ(surface.contents().front().id, other.id);
}

} // namespace
} // namespace ferrick::notes
