/*
 * Collects log records in memory behind one mutex, which writers and the query methods share, so
 * tests can inspect them while other threads log. Installed swaps such a sink into Logger and
 * restores the old one.
 */
#include "Platform/fake/CaptureLogSink.h"

namespace ferrick::platform {

void CaptureLogSink::write(const LogRecord &record)
{
    std::lock_guard lock(m_mutex);
    m_records.append(record);
}

QList<LogRecord> CaptureLogSink::records() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller can iterate without the lock.
    return m_records;
}

QStringList CaptureLogSink::messages(LogLevel minimumLevel) const
{
    std::lock_guard lock(m_mutex);
    QStringList result;
    for (const auto &record : m_records) {
        if (record.level >= minimumLevel)
            result.append(record.message);
    }
    return result;
}

bool CaptureLogSink::contains(LogLevel level, const QString &fragment) const
{
    std::lock_guard lock(m_mutex);
    for (const auto &record : m_records) {
        if (record.level == level && record.message.contains(fragment))
            return true;
    }
    return false;
}

void CaptureLogSink::clear()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
}

// m_sink is declared before m_previous, so it exists by the time setSink() receives it.
CaptureLogSink::Installed::Installed()
    : m_sink(std::make_shared<CaptureLogSink>())
    , m_previous(Logger::setSink(m_sink))
{
}

CaptureLogSink::Installed::~Installed()
{
    Logger::setSink(m_previous);
}

} // namespace ferrick::platform
