#pragma once

#include "FerrickCore/HubContentID.h"
#include "FerrickNotes/Note.h"

#include <QString>

#include <optional>

namespace ferrick::core {
class HubSurface;
}

namespace ferrick::notes {

/// The notes module's version marker.
namespace NotesModule {
inline const QString specVersion = QStringLiteral("C3-v1-basic");
}

/// Shows "Note saved: <title>" on a hub surface, one confirmation at a time.
/// Ready for a caller that wants it; the running application installs none.
/// Main thread only.
class NotesHubAdapter
{
public:
    explicit NotesHubAdapter(core::HubSurface &surface);

    /// Replaces any earlier confirmation with one for `note`.
    core::HubContentID presentSavedConfirmation(const Note &note);
    /// Removes the confirmation presented last, if any.
    void dismiss();
    /// "Note saved: " and the first line of the text, cut to 40 characters and "…".
    static QString confirmationText(const Note &note);

private:
    core::HubSurface &m_surface;
    std::optional<core::HubContentID> m_currentID;
};

} // namespace ferrick::notes
