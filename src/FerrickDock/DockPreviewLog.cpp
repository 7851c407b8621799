/*
 * Hands out one logger, built on first use and shared by later calls, and writes each capture
 * failure to it as one line.
 */
#include "FerrickDock/DockPreviewLog.h"

#include "Platform/Logger.h"

namespace ferrick::dock {

const platform::Logger &DockPreviewLog::logger()
{
    static const platform::Logger log(QStringLiteral("app.ferrick"), QStringLiteral("dock-preview"));
    return log;
}

void DockPreviewLog::captureFailed(const QString &domain, qint64 code)
{
    logger().error(QStringLiteral("window capture failed: domain %1 code %2").arg(domain).arg(code));
}

} // namespace ferrick::dock
