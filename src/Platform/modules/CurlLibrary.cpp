/*
 * Fetches libcurl's function table from its module, or returns a sentence saying why it cannot.
 * The loader's detailed reason goes to the log, while the caller gets the shorter wording of
 * ModuleFailureText.
 */
#include "Platform/modules/CurlLibrary.h"

#include "Platform/Logger.h"
#include "Platform/modules/LoadableModule.h"
#include "Platform/modules/ModuleFailureText.h"

namespace ferrick::platform::CurlLibrary {

std::variant<const CurlFunctions *, QString> functions()
{
    const QString name = QString::fromLatin1(moduleFileName);
    const std::variant<void *, QString> entry = LoadableModule::entry(name, entryName);
    if (const QString *why = std::get_if<QString>(&entry)) {
        Logger(QStringLiteral("app.ferrick.platform"), QStringLiteral("network"))
            .error(QStringLiteral("the network module %1 could not be loaded: %2").arg(name, *why));
        return QStringLiteral("the network module %1 %2").arg(name, ModuleFailureText::state(name));
    }
    const CurlFunctions *table = reinterpret_cast<Entry>(std::get<void *>(entry))();
    // The module sets libcurl up once and remembers the outcome, so after a failure later calls
    // end here too.
    if (!table)
        return QStringLiteral("the network module %1 could not set up libcurl").arg(name);
    return table;
}

} // namespace ferrick::platform::CurlLibrary
