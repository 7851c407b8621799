#include "Platform/Logger.h"
#include "Platform/SnapshotWriter.h"

#include <QHash>
#include <QJsonDocument>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace ferrick::platform::SnapshotWriter {

namespace {

/// The process's snapshot writer: one thread, started at the first write and
/// never joined (a quit waits for it only as long as finishBackgroundWrites()
/// allows, so a write blocked on the disk cannot hold the quit).
class BackgroundWriter
{
public:
    static BackgroundWriter &shared()
    {
        // Never destroyed: the thread may still be in a write when the
        // process's statics go.
        static BackgroundWriter *writer = new BackgroundWriter;
        return *writer;
    }

    void queue(const QString &path, QByteArray bytes, Durability durability)
    {
        std::lock_guard lock(m_mutex);
        auto waiting = m_pending.find(path);
        if (waiting != m_pending.end()) {
            waiting->bytes = std::move(bytes);
            waiting->durability = durability;
            return;
        }
        m_pending.insert(path, {std::move(bytes), durability});
        m_order.push_back(path);
        if (!m_started) {
            std::thread([this] { run(); }).detach();
            m_started = true;
        }
        m_wake.notify_one();
    }

    bool finish(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        const bool done = m_idle.wait_for(lock, timeout, [this] { return m_order.empty() && !m_writing; });
        // A write still held by the disk may end while the process's statics
        // go: it logs nothing then.
        if (!done)
            m_logging = false;
        return done;
    }

private:
    struct Pending {
        QByteArray bytes;
        Durability durability = Durability::Flushed;
    };

    void run()
    {
        const Logger log(QStringLiteral("app.ferrick"), QStringLiteral("testcontrol"));
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_order.empty(); });
            const QString path = m_order.front();
            m_order.pop_front();
            const Pending pending = m_pending.take(path);
            m_writing = true;
            lock.unlock();
            QString error;
            const bool written = replace(path, pending.bytes, {pending.durability, Existing::RegularFileOnly, 0600}, &error);
            lock.lock();
            m_writing = false;
            if (!written && m_logging)
                log.error(QStringLiteral("snapshot not written: %1").arg(error));
            if (m_order.empty())
                m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QHash<QString, Pending> m_pending; // guarded by m_mutex
    std::deque<QString> m_order;       // guarded by m_mutex: paths in the order first queued
    bool m_writing = false;            // guarded by m_mutex
    bool m_logging = true;             // guarded by m_mutex
    bool m_started = false;            // guarded by m_mutex
};

} // namespace

void writeInBackground(const QString &path, QByteArray bytes, Durability durability)
{
    BackgroundWriter::shared().queue(path, std::move(bytes), durability);
}

void writeInBackground(const QString &path, const QJsonObject &object, Durability durability)
{
    writeInBackground(path, QJsonDocument(object).toJson(QJsonDocument::Compact), durability);
}

bool finishBackgroundWrites(std::chrono::milliseconds timeout)
{
    return BackgroundWriter::shared().finish(timeout);
}

} // namespace ferrick::platform::SnapshotWriter
