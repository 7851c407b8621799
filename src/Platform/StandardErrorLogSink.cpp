/*
 * Turns log records into single escaped lines and writes them to the stream given at construction,
 * dropping debug records unless they were asked for.
 */
#include "Platform/StandardErrorLogSink.h"

namespace ferrick::platform {

StandardErrorLogSink::StandardErrorLogSink(std::FILE *stream, bool includeDebug)
    : m_stream(stream)
    , m_includeDebug(includeDebug)
{
}

QString StandardErrorLogSink::formatLine(const LogRecord &record)
{
    QString message = record.message;
    // Backslashes go first, since a later pass would double those added for line breaks.
    message.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    // The pair goes before the single characters, so CRLF becomes one "\n", not "\r\n".
    message.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    message.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    message.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return QStringLiteral("%1 [%2:%3] %4")
        .arg(QLatin1String(logLevelName(record.level)), record.subsystem, record.category, message);
}

void StandardErrorLogSink::write(const LogRecord &record)
{
    if (record.level == LogLevel::Debug && !m_includeDebug)
        return;
    const QByteArray line = formatLine(record).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), m_stream);
    std::fflush(m_stream);
}

} // namespace ferrick::platform
