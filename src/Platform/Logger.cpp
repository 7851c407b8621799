#include "Platform/Logger.h"

#include "Platform/JournalLogSink.h"
#include "Platform/StandardErrorLogSink.h"

#include <QtGlobal>

#include <mutex>

namespace ferrick::platform {

namespace {

bool debugRecordsWanted()
{
    const QByteArray value = qgetenv("ONDREL_DEBUG_LOG");
    return !value.isEmpty() && value != "0";
}

std::shared_ptr<LogSink> makeDefaultSink()
{
    const bool includeDebug = debugRecordsWanted();
    if (JournalLogSink::isJournalReachable())
        return std::make_shared<JournalLogSink>(includeDebug);
    return std::make_shared<StandardErrorLogSink>(stderr, includeDebug);
}

struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<LogSink> installed; // null: the default sink
    std::shared_ptr<LogSink> fallback;  // the default, made on first use
};

SinkSlot &sinkSlot()
{
    // Never destroyed: a worker thread may still log while exit() tears down
    // the statics (Qt ends the process with exit() when the X server goes),
    // and a slot destroyed under it would free the sink it is writing to.
    static SinkSlot *const slot = new SinkSlot;
    return *slot;
}

std::shared_ptr<LogSink> currentSink()
{
    auto &slot = sinkSlot();
    std::lock_guard lock(slot.mutex);
    if (slot.installed)
        return slot.installed;
    if (!slot.fallback)
        slot.fallback = makeDefaultSink();
    return slot.fallback;
}

} // namespace

const char *logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Notice:
        return "notice";
    case LogLevel::Error:
        return "error";
    case LogLevel::Fault:
        return "fault";
    }
    return "unknown";
}

Logger::Logger(QString subsystem, QString category)
    : m_subsystem(std::move(subsystem))
    , m_category(std::move(category))
{
}

void Logger::log(LogLevel level, const QString &message) const
{
    // The sink is written outside the lock: a slow sink never blocks setSink(),
    // and a sink that logs itself cannot deadlock.
    currentSink()->write(LogRecord{level, m_subsystem, m_category, message});
}

std::shared_ptr<LogSink> Logger::setSink(std::shared_ptr<LogSink> sink)
{
    auto &slot = sinkSlot();
    std::lock_guard lock(slot.mutex);
    return std::exchange(slot.installed, std::move(sink));
}

} // namespace ferrick::platform
