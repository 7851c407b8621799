#pragma once

#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardItem.h"
#include "FerrickClipboard/MultiRepresentationPayload.h"
#include "FerrickClipboard/PanelPasteboardWriting.h"

#include "Platform/MainQueue.h"
#include "Platform/database/DatabaseQueue.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace ferrick::clipboard::testsupport {

/// Records what the clipboard panel writes back, one line per write.
class RecordingPanelWriter final : public PanelPasteboardWriting
{
public:
    void copy(const QString &text) override { writes.push_back(QStringLiteral("text:") + text); }
    void copyImage(const QByteArray &data) override
    {
        writes.push_back(QStringLiteral("image:") + QString::fromLatin1(data.toHex()));
    }
    void copyRich(const QByteArray &data, ClipboardItemKind kind, const QString &plainFallback) override
    {
        writes.push_back(QStringLiteral("rich:%1:%2:%3")
                             .arg(core::rawValue(kind), QString::fromUtf8(data), plainFallback));
    }
    void copyMulti(const MultiRepresentationPayload &payload) override
    {
        writes.push_back(QStringLiteral("multi:") + payload.writeBackOrder().join(u','));
    }
    void copyFiles(const QList<QUrl> &files) override
    {
        QStringList paths;
        for (const QUrl &url : files)
            paths.append(url.toLocalFile());
        writes.push_back(QStringLiteral("files:") + paths.join(u','));
    }

    std::vector<QString> writes;
};

/// A main queue whose posts the test runs by hand, and waits for: answers come
/// from the model's worker thread.
class WaitableMainQueue final : public platform::MainQueue
{
public:
    void post(std::function<void()> task) override
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        m_posted.notify_all();
    }
    TaskId postAfter(double, std::function<void()> task) override
    {
        post(std::move(task));
        return ++m_ids;
    }
    void cancel(TaskId) override {}

    /// Waits (at most 10 s) until a task was posted, then runs every posted one.
    bool runWhenPosted()
    {
        std::deque<std::function<void()>> tasks;
        {
            std::unique_lock lock(m_mutex);
            if (!m_posted.wait_for(lock, std::chrono::seconds(10), [&] { return !m_tasks.empty(); }))
                return false;
            tasks.swap(m_tasks);
        }
        for (auto &task : tasks)
            task();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_tasks;
    TaskId m_ids = 0;
};

/// Holds a worker thread (a resolver, the database queue) until the test opens it.
///
/// A gate usually lives on the test's stack while the thread it holds belongs
/// to something that outlives it (the database's queue, the model's worker).
/// A thread woken by open() still has to take the gate's lock again to leave
/// wait(), so the gate must not go before it has: the destructor opens the
/// gate and waits until every held thread is out.
class Gate
{
public:
    Gate() = default;
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;
    ~Gate()
    {
        std::unique_lock lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_inside == 0; });
    }

    void wait()
    {
        std::unique_lock lock(m_mutex);
        arrive();
        m_changed.wait(lock, [&] { return m_open; });
        leave();
    }
    /// As wait(), giving up after `seconds` (a test of code that would wait
    /// for the gate on the thread that must open it fails instead of hanging).
    bool waitAtMost(double seconds)
    {
        std::unique_lock lock(m_mutex);
        arrive();
        const bool opened = m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_open; });
        leave();
        return opened;
    }
    bool waitForArrivals(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_arrived >= count; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int arrived()
    {
        std::lock_guard lock(m_mutex);
        return m_arrived;
    }

private:
    // Called with m_mutex held.
    void arrive()
    {
        ++m_arrived;
        ++m_inside;
        m_changed.notify_all();
    }
    void leave()
    {
        --m_inside;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    /// Threads inside wait() or waitAtMost() now.
    int m_inside = 0;
    bool m_open = false;
};

/// Holds the history database's queue behind `gate` (at most 5 s): every
/// read asked meanwhile waits, as behind another program's lock.
inline bool holdDatabase(ClipboardDatabase &database, Gate &gate)
{
    database.queue().writeInBackground([&gate](platform::DatabaseConnection &) { gate.waitAtMost(5); }, {});
    return gate.waitForArrivals(1);
}

/// Another program holding clipboard.db with an exclusive lock: the
/// panel's reads and writes wait for it (at most the busy time-out).
class OtherProgramsLock
{
public:
    explicit OtherProgramsLock(const QString &path)
    {
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &m_db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~OtherProgramsLock() { release(); }
    void release()
    {
        if (!m_db)
            return;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace ferrick::clipboard::testsupport
