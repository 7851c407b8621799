/*
 * Calls the relauncher first and terminate, when one is set, only after it returns, so a throw
 * leaves the process running.
 */
#include "FerrickApp/PermissionRelaunchAction.h"

#include "FerrickApp/AppRelaunch.h"
#include "FerrickApp/AppRelaunching.h"

#include <unistd.h>

namespace ferrick::app {

void PermissionRelaunchAction::perform() const
{
    if (!relauncher)
        throw AppRelaunchError::cannotStart(QStringLiteral("no relauncher"));
    relauncher->relaunch(::getpid(), bundlePath);
    if (terminate)
        terminate();
}

} // namespace ferrick::app
