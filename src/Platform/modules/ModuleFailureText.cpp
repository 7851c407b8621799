/*
 * Picks a failure phrase by whether the module file exists at the time of the call; a link to
 * nothing counts as missing.
 */
#include "Platform/modules/ModuleFailureText.h"

#include "Platform/modules/LoadableModule.h"

#include <QFileInfo>

namespace ferrick::platform::ModuleFailureText {

QString state(const QString &fileName)
{
    if (!QFileInfo::exists(LoadableModule::folder() + QLatin1Char('/') + fileName))
        return QStringLiteral("is missing from this installation");
    return QStringLiteral("could not be loaded");
}

} // namespace ferrick::platform::ModuleFailureText
