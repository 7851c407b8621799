/*
 * Gives each surface case a fixed text, independent of its kind; the event recorder writes it as
 * "surface" for every case except PrePrompt.
 */
#include "FerrickPermissions/PermissionSurface.h"

namespace ferrick::permissions {

QString PermissionSurface::name() const
{
    switch (surface) {
    case Case::PrePrompt:
        return QStringLiteral("prePrompt");
    case Case::DeniedGuidance:
        return QStringLiteral("deniedGuidance");
    case Case::RelaunchNeeded:
        return QStringLiteral("relaunchNeeded");
    case Case::StaleGrant:
        return QStringLiteral("staleGrant");
    }
    return {};
}

} // namespace ferrick::permissions
