/*
 * Holds the fixed English wording for a lost Accessibility grant, one literal per function, with
 * no state and no translation step.
 */
#include "FerrickPermissions/StaleGrantPolicy.h"

namespace ferrick::permissions::StaleGrantCopy {

QString heading()
{
    return QStringLiteral("Ondrel lost Accessibility access");
}

QString body()
{
    // Covers two cases: the grant is missing, or it still reads allowed and has to be denied
    // first. rowNote() and alreadyOnLine() repeat this advice, so change them together.
    return QStringLiteral("Ondrel no longer has Accessibility access. Open the Permissions settings and allow "
                          "Accessibility again; if it already reads allowed, deny it and allow it again.");
}

QString pillLabel()
{
    return QStringLiteral("Access lost");
}

QString rowNote()
{
    return QStringLiteral("Allow it again; if it already reads allowed, deny it and allow it again.");
}

QString openSettingsButton()
{
    return QStringLiteral("Open Settings \u25B8 Permissions \u25B8 Accessibility");
}

QString doneButton()
{
    return QStringLiteral("Done");
}

QString alreadyOnLine()
{
    return QStringLiteral("Already on? Deny Accessibility and allow it again.");
}

} // namespace ferrick::permissions::StaleGrantCopy
