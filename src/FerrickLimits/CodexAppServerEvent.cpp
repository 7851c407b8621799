/*
 * Turns failures into events and logs them by raw value.
 */
#include "FerrickLimits/CodexAppServerEvent.h"

namespace ferrick::limits {

CodexAppServerEvent eventFor(CodexAppServerFailure failure)
{
    // CouldNotLaunch, 0 as a failure, becomes event 5; Cancelled goes from 5 to 10.
    return CodexAppServerEvent(int(failure) + 5);
}

LoggerCodexAppServerLogger::LoggerCodexAppServerLogger()
    : m_logger(QStringLiteral("app.ferrick"), QStringLiteral("codex-limits"))
{
}

void LoggerCodexAppServerLogger::log(CodexAppServerEvent event)
{
    m_logger.notice(core::rawValue(event));
}

} // namespace ferrick::limits
