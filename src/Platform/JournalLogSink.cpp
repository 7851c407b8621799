/*
 * Sends each log record to the systemd journal as one structured entry, and passes it to a stderr
 * sink when the send reports an error.
 */
#include "Platform/JournalLogSink.h"

#include <QFileInfo>

#include <array>

#include <sys/uio.h>
#include <syslog.h>
#include <systemd/sd-journal.h>

namespace ferrick::platform {

namespace {

int syslogPriority(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return LOG_DEBUG;
    case LogLevel::Info:
        return LOG_INFO;
    case LogLevel::Notice:
        return LOG_NOTICE;
    case LogLevel::Error:
        return LOG_ERR;
    case LogLevel::Fault:
        return LOG_CRIT;
    }
    return LOG_NOTICE;
}

// The iovec points into the byte array without copying, so the array must outlive the send;
// write() therefore holds every field in a named local. The cast is needed because iov_base is not
// const, although sending only reads it.
iovec field(const QByteArray &bytes)
{
    return iovec{const_cast<char *>(bytes.constData()), static_cast<size_t>(bytes.size())};
}

} // namespace

JournalLogSink::JournalLogSink(bool includeDebug)
    : m_includeDebug(includeDebug)
    , m_fallback(stderr, includeDebug)
{
}

bool JournalLogSink::isJournalReachable()
{
    // sd_journal_sendv returns 0 and logs nothing when this socket is absent, so the fallback in
    // write() does not cover that case; this test is what detects it.
    return QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"));
}

void JournalLogSink::write(const LogRecord &record)
{
    if (record.level == LogLevel::Debug && !m_includeDebug)
        return;
    // sd_journal_sendv takes each field as raw bytes, so messages with line
    // breaks or '%' arrive unchanged.
    const QByteArray message = "MESSAGE=" + record.message.toUtf8();
    const QByteArray priority = "PRIORITY=" + QByteArray::number(syslogPriority(record.level));
    const QByteArray identifier = "SYSLOG_IDENTIFIER=Ondrel";
    const QByteArray subsystem = "ONDREL_SUBSYSTEM=" + record.subsystem.toUtf8();
    const QByteArray category = "ONDREL_CATEGORY=" + record.category.toUtf8();
    std::array<iovec, 5> fields{field(message), field(priority), field(identifier), field(subsystem),
                                field(category)};
    if (sd_journal_sendv(fields.data(), static_cast<int>(fields.size())) < 0)
        m_fallback.write(record);
}

} // namespace ferrick::platform
