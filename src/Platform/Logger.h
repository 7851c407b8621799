#pragma once

#include <QString>

#include <memory>

namespace ferrick::platform {

enum class LogLevel { Debug, Info, Notice, Error, Fault };

struct LogRecord {
    LogLevel level;
    QString subsystem;
    QString category;
    QString message;

    bool operator==(const LogRecord &) const = default;
};

/// "debug", "info", "notice", "error" or "fault".
const char *logLevelName(LogLevel level);

/// Where log records go. The process has one sink at a time.
class LogSink
{
public:
    virtual ~LogSink() = default;
    /// Called from any thread.
    virtual void write(const LogRecord &record) = 0;
};

/// A logging area: subsystem ("app.ferrick", "app.ferrick.core") plus a category.
/// Cheap to copy; safe from any thread.
class Logger
{
public:
    Logger(QString subsystem, QString category);

    void debug(const QString &message) const { log(LogLevel::Debug, message); }
    void info(const QString &message) const { log(LogLevel::Info, message); }
    void notice(const QString &message) const { log(LogLevel::Notice, message); }
    void error(const QString &message) const { log(LogLevel::Error, message); }
    void fault(const QString &message) const { log(LogLevel::Fault, message); }
    void log(LogLevel level, const QString &message) const;

    const QString &subsystem() const { return m_subsystem; }
    const QString &category() const { return m_category; }

    /// Replaces the process-wide sink; null restores the default (journald when
    /// the journal is reachable, else standard error). Returns the previous sink
    /// (null when the default was in place).
    /// The default sinks leave out debug records unless the environment variable
    /// ONDREL_DEBUG_LOG is set to something other than "" or "0".
    static std::shared_ptr<LogSink> setSink(std::shared_ptr<LogSink> sink);

private:
    QString m_subsystem;
    QString m_category;
};

} // namespace ferrick::platform
