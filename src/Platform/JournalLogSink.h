#pragma once

#include "Platform/Logger.h"
#include "Platform/StandardErrorLogSink.h"

namespace ferrick::platform {

/// Sends records to the systemd journal with the fields MESSAGE, PRIORITY,
/// SYSLOG_IDENTIFIER=Ondrel, ONDREL_SUBSYSTEM and ONDREL_CATEGORY. A record the
/// journal refuses is written to standard error instead, so nothing is lost.
/// Safe from any thread.
class JournalLogSink final : public LogSink
{
public:
    explicit JournalLogSink(bool includeDebug = false);

    void write(const LogRecord &record) override;

    /// Whether the journal's socket exists (/run/systemd/journal/socket).
    static bool isJournalReachable();

private:
    bool m_includeDebug;
    StandardErrorLogSink m_fallback;
};

} // namespace ferrick::platform
