#pragma once

#include "Platform/Logger.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <mutex>

namespace ferrick::platform {

/// A log sink that keeps every record (debug included) for tests to inspect.
/// Safe from any thread.
class CaptureLogSink final : public LogSink
{
public:
    void write(const LogRecord &record) override;

    QList<LogRecord> records() const;
    /// The messages of the records at `level` or above.
    QStringList messages(LogLevel minimumLevel = LogLevel::Debug) const;
    /// Whether a record at `level` has a message containing `fragment`.
    bool contains(LogLevel level, const QString &fragment) const;
    void clear();

    /// Installs a new CaptureLogSink as the process sink for its lifetime and
    /// puts the previous sink back afterwards.
    class Installed
    {
    public:
        Installed();
        ~Installed();
        Installed(const Installed &) = delete;
        Installed &operator=(const Installed &) = delete;

        CaptureLogSink &sink() const { return *m_sink; }
        CaptureLogSink *operator->() const { return m_sink.get(); }

    private:
        std::shared_ptr<CaptureLogSink> m_sink;
        std::shared_ptr<LogSink> m_previous;
    };

private:
    mutable std::mutex m_mutex;
    QList<LogRecord> m_records;
};

} // namespace ferrick::platform
