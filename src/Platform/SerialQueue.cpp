/*
 * Runs queued closures one at a time on a worker thread that lives as long as the object. async()
 * appends to a mutex-guarded deque and wakes run(), which takes tasks from the front; runSync()
 * goes through the same deque and blocks on a future. Destruction sets the stop flag, and run()
 * returns only once the deque is empty.
 */
#include "Platform/SerialQueue.h"

#include "Platform/Logger.h"

#include <QtGlobal>

#include <exception>
#include <future>

#include <pthread.h>

namespace ferrick::platform {

namespace {

const Logger &logger()
{
    static const Logger instance(QStringLiteral("app.ferrick"), QStringLiteral("platform.serialqueue"));
    return instance;
}

} // namespace

SerialQueue::SerialQueue(QString name)
    : m_name(std::move(name))
    , m_thread([this] { run(); })
{
}

SerialQueue::~SerialQueue()
{
    if (isCurrent())
        qFatal("SerialQueue %s destroyed from its own thread", qPrintable(m_name));
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so the worker cannot miss it between testing its wait condition and
        // going to sleep.
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

void SerialQueue::async(std::function<void()> task)
{
    // Calling an empty function would throw std::bad_function_call on the worker.
    if (!task)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void SerialQueue::runSync(const std::function<void()> &task)
{
    if (isCurrent())
        qFatal("SerialQueue %s: sync() from its own thread would deadlock", qPrintable(m_name));
    std::promise<void> done;
    auto finished = done.get_future();
    // Capturing locals by reference works because finished.get() blocks until the promise is
    // fulfilled.
    async([&task, &done] {
        try {
            task();
            done.set_value();
        } catch (...) {
            // Caught here, the exception reaches the waiting caller through get() instead of
            // run()'s logging.
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

void SerialQueue::run()
{
    // pthread_setname_np() rejects longer names with ERANGE.
    const QByteArray threadName = m_name.toUtf8().left(15);
    pthread_setname_np(pthread_self(), threadName.constData());

    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty()) // stopping, and everything queued has run
                return;
            // Moved out so the task runs unlocked and may itself call async().
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        try {
            task();
        } catch (const std::exception &error) {
            logger().error(QStringLiteral("A task on queue %1 threw: %2").arg(m_name, QString::fromUtf8(error.what())));
        } catch (...) {
            logger().error(QStringLiteral("A task on queue %1 threw a non-standard exception").arg(m_name));
        }
    }
}

} // namespace ferrick::platform
