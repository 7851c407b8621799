/*
 * Shows a short confirmation on a hub surface after a note is saved and keeps its identifier, so
 * that it can be taken down again. Presenting first dismisses the confirmation still remembered,
 * then shows the new one and remembers it. The message is built from the note's text alone.
 */
#include "FerrickNotes/NotesHubAdapter.h"

#include "FerrickCore/HubContent.h"
#include "FerrickCore/HubSurface.h"
#include "FerrickNotes/NotesText.h"

#include <QTextBoundaryFinder>

namespace ferrick::notes {

namespace {

constexpr int titleLimit = 40;

/// The first `limit` user-perceived characters of `text`, or all of it.
QString firstCharacters(const QString &text, int limit, bool &cut)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    // With a limit of 40, a text of 41 characters reaches its 41st boundary with count at 40 and
    // is cut at end, the 40th; exactly 40 run out of boundaries and stay whole.
    while (finder.toNextBoundary() != -1) {
        if (count == limit) {
            cut = true;
            return text.left(end);
        }
        end = finder.position();
        ++count;
    }
    cut = false;
    return text;
}

} // namespace

NotesHubAdapter::NotesHubAdapter(core::HubSurface &surface)
    : m_surface(surface)
{
}

core::HubContentID NotesHubAdapter::presentSavedConfirmation(const Note &note)
{
    dismiss();
    const core::HubContent content{core::HubContentID::make(), core::ModuleID::Notes, confirmationText(note),
                                   core::HubContentLifetime::notification};
    m_surface.present(content);
    m_currentID = content.id;
    return content.id;
}

void NotesHubAdapter::dismiss()
{
    if (!m_currentID)
        return;
    m_surface.dismiss(*m_currentID);
    m_currentID.reset();
}

QString NotesHubAdapter::confirmationText(const Note &note)
{
    const QStringList lines = NotesText::lines(note.text);
    QString title = lines.isEmpty() ? note.text : lines.first();
    bool cut = false;
    title = firstCharacters(title, titleLimit, cut);
    if (cut)
        title += QStringLiteral("\u2026");
    return QStringLiteral("Note saved: ") + title;
}

} // namespace ferrick::notes
