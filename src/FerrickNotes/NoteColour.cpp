/*
 * Names and reads note colours through core's enum helpers, keeping no table here.
 */
#include "FerrickNotes/NoteColour.h"

namespace ferrick::notes {

QString spokenName(NoteColour colour)
{
    return core::displayName(colour);
}

std::optional<NoteColour> noteColourFromRaw(const QString &raw)
{
    return core::fromRaw<NoteColour>(raw);
}

} // namespace ferrick::notes
