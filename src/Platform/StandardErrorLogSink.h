#pragma once

#include "Platform/Logger.h"

#include <cstdio>

namespace ferrick::platform {

/// Writes each record as one line "<level> [<subsystem>:<category>] <message>"
/// to a stdio stream (standard error by default). Line breaks inside a message
/// are written as "\n" so a record never spans lines. Safe from any thread:
/// each line goes out in one stdio call, which stdio serialises.
class StandardErrorLogSink final : public LogSink
{
public:
    explicit StandardErrorLogSink(std::FILE *stream = stderr, bool includeDebug = false);

    void write(const LogRecord &record) override;

    /// The line for `record`, without the trailing newline.
    static QString formatLine(const LogRecord &record);

private:
    std::FILE *m_stream;
    bool m_includeDebug;
};

} // namespace ferrick::platform
