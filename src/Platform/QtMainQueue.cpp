#include "Platform/QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <climits>
#include <cmath>

namespace ferrick::platform {

namespace {

std::chrono::milliseconds delayFromSeconds(double seconds)
{
    if (!(seconds > 0)) // negative and NaN count as 0
        return std::chrono::milliseconds(0);
    const double ms = std::ceil(seconds * 1000.0);
    if (ms >= static_cast<double>(INT_MAX)) // QTimer's interval is an int of ms
        return std::chrono::milliseconds(INT_MAX);
    return std::chrono::milliseconds(static_cast<int>(ms));
}

} // namespace

QtMainQueue::QtMainQueue()
{
    auto *app = QCoreApplication::instance();
    if (!app)
        qFatal("QtMainQueue needs a QCoreApplication");
    m_context = std::make_unique<QObject>();
    if (m_context->thread() != app->thread())
        m_context->moveToThread(app->thread());
}

QtMainQueue::~QtMainQueue()
{
    m_closing.store(true);
    // The posted tasks that never ran go first, while the tables still stand:
    // Qt deletes them outside its own lock, and what they hold may cancel.
    QCoreApplication::removePostedEvents(m_context.get());
    // Then the delayed ones, taken out of the table before any is destroyed:
    // one that holds its own handle cancels into a table that is whole (and
    // finds nothing). Whatever their destructors add meanwhile goes the same way.
    for (;;) {
        std::unordered_map<TaskId, std::function<void()>> waiting;
        {
            std::lock_guard lock(m_mutex);
            waiting.swap(m_delayed);
        }
        if (waiting.empty())
            break;
        waiting.clear();
    }
    m_timers.clear(); // the timers are the context's children
    m_context.reset();
}

bool QtMainQueue::isMainThread() const
{
    return QThread::currentThread() == m_context->thread();
}

void QtMainQueue::post(std::function<void()> task)
{
    if (!task || m_closing.load())
        return;
    // Queued even on the main thread, so a post never runs inside its caller.
    QMetaObject::invokeMethod(m_context.get(), std::move(task), Qt::QueuedConnection);
}

MainQueue::TaskId QtMainQueue::postAfter(double delaySeconds, std::function<void()> task)
{
    const TaskId id = m_nextId.fetch_add(1);
    if (!task || m_closing.load())
        return id;
    {
        std::lock_guard lock(m_mutex);
        m_delayed.emplace(id, std::move(task));
    }
    const auto delay = delayFromSeconds(delaySeconds);
    if (isMainThread()) {
        startTimer(id, delay);
    } else {
        QMetaObject::invokeMethod(
            m_context.get(), [this, id, delay] { startTimer(id, delay); }, Qt::QueuedConnection);
    }
    return id;
}

void QtMainQueue::cancel(TaskId id)
{
    std::function<void()> cancelled;
    {
        std::lock_guard lock(m_mutex);
        // Once the task is out of the table, fire() finds nothing to run.
        auto node = m_delayed.extract(id);
        if (node.empty())
            return;
        cancelled = std::move(node.mapped());
    }
    // Destroyed outside the lock: what it holds may cancel another task.
    cancelled = nullptr;
    if (m_closing.load())
        return;
    if (isMainThread())
        dropTimer(id);
    else
        QMetaObject::invokeMethod(m_context.get(), [this, id] { dropTimer(id); }, Qt::QueuedConnection);
}

void QtMainQueue::startTimer(TaskId id, std::chrono::milliseconds delay)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_delayed.contains(id)) // cancelled before the timer could start
            return;
    }
    auto *timer = new QTimer(m_context.get());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, m_context.get(), [this, id] { fire(id); });
    m_timers.emplace(id, timer);
    timer->start(delay);
}

void QtMainQueue::fire(TaskId id)
{
    if (auto it = m_timers.find(id); it != m_timers.end()) {
        it->second->deleteLater(); // we are inside its timeout signal
        m_timers.erase(it);
    }
    std::function<void()> task;
    {
        std::lock_guard lock(m_mutex);
        auto node = m_delayed.extract(id);
        if (node.empty())
            return;
        task = std::move(node.mapped());
    }
    task();
}

void QtMainQueue::dropTimer(TaskId id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    it->second->stop();
    it->second->deleteLater(); // cancel() may be called from inside another timer's task
    m_timers.erase(it);
}

} // namespace ferrick::platform
