/*
 * Builds the safe-mode lines of a feedback report: the launch rule, then the last exit if one is
 * known.
 */
#include "FerrickApp/shell/SafeModeFeedback.h"

#include "FerrickCore/LaunchGuardPolicy.h"

#include <QLocale>

namespace ferrick::app::SafeModeFeedback {

QStringList features(const std::optional<core::LastExit> &lastExit, const QTimeZone &timeZone)
{
    // The cast prints whole seconds: limits of 3 and 30 give "3 launches in a row ended within 30
    // s".
    QStringList lines{QStringLiteral("Safe mode: %1 launches in a row ended within %2 s")
                          .arg(core::LaunchGuardPolicy::shortRunsBeforeSafeMode)
                          .arg(qint64(core::LaunchGuardPolicy::shortRunSeconds))};
    if (lastExit) {
        // The C locale is Qt's fixed English one (what "en_US_POSIX" gives).
        const core::LastExit::SettingsRow row = lastExit->settingsRow(timeZone, QLocale::c());
        lines.append(row.label + QStringLiteral(": ") + row.value);
    }
    return lines;
}

} // namespace ferrick::app::SafeModeFeedback
