/*
 * Turns a rejection into its sentence by visiting the variant, with one lambda per alternative.
 * There is no catch-all, so a new alternative does not compile until it has a sentence here.
 */
#include "FerrickCore/HotkeyRejection.h"

#include "FerrickCoreTypes/Overloaded.h"

namespace ferrick::core {

QString HotkeyRejection::spokenReason() const
{
    return std::visit(
        Overloaded{
            [](const ReservedBySystem &r) { return QStringLiteral("The system uses this for ") + r.use; },
            [](const UsedByOurOwn &r) { return QStringLiteral("Already used for ") + r.shortcut; },
            [](const KeyNotSupported &r) {
                // The key opens the sentence exactly as stored, so "F5" gives "F5 can't be
                // recorded yet".
                return r.key + QStringLiteral(" can't be recorded yet \u2014 use a letter, a digit, Space, Tab or an arrow");
            },
            [](const NeedsModifier &) {
                return QStringLiteral("Needs Super, Alt or Ctrl \u2014 Shift alone is how a capital letter is typed");
            },
            [](const TakenByAnotherProgram &) {
                return QStringLiteral("Another program on this computer already uses this");
            },
        },
        reason);
}

} // namespace ferrick::core
