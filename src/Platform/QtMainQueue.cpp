#include "Platform/QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include <sys/timerfd.h>
#include <unistd.h>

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

/// A one-shot timer on the boot clock, which goes on counting while the
/// computer is suspended (QTimer's monotonic clock stops then). Where the
/// kernel offers no such timer it falls back to a QTimer, so the task still runs.
class BootClockTimer final : public QObject
{
public:
    BootClockTimer(std::chrono::milliseconds delay, std::function<void()> fired, QObject *parent)
        : QObject(parent)
        , m_fd(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC))
    {
        itimerspec spec{};
        const auto ms = std::max<std::int64_t>(delay.count(), 0);
        spec.it_value.tv_sec = time_t(ms / 1000);
        spec.it_value.tv_nsec = long(ms % 1000) * 1'000'000L;
        if (ms == 0)
            spec.it_value.tv_nsec = 1; // an all-zero value would disarm the timer
        if (m_fd < 0 || ::timerfd_settime(m_fd, 0, &spec, nullptr) != 0) {
            m_fallback = new QTimer(this);
            m_fallback->setSingleShot(true);
            QObject::connect(m_fallback, &QTimer::timeout, this, std::move(fired));
            m_fallback->start(delay);
            return;
        }
        m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this, fired = std::move(fired)] {
            std::uint64_t expirations = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
            m_notifier->setEnabled(false);
            fired();
        });
    }
    ~BootClockTimer() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BootClockTimer(const BootClockTimer &) = delete;
    BootClockTimer &operator=(const BootClockTimer &) = delete;

    void stop()
    {
        if (m_notifier)
            m_notifier->setEnabled(false);
        if (m_fallback)
            m_fallback->stop();
    }

private:
    int m_fd;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_fallback = nullptr;
};

} // namespace

QtMainQueue::QtMainQueue()
{
    auto *app = QCoreApplication::instance();
    if (!app)
        qFatal("QtMainQueue needs a QCoreApplication");
    m_context = std::make_unique<QObject>();
    // Named so a stall in a posted task or a delayed one (its timer is a child) says where it ran.
    m_context->setObjectName(QStringLiteral("main queue"));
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
    return enqueueDelayed(delaySeconds, TimerClock::Monotonic, std::move(task));
}

MainQueue::TaskId QtMainQueue::postAfterCountingSleep(double delaySeconds, std::function<void()> task)
{
    return enqueueDelayed(delaySeconds, TimerClock::CountingSleep, std::move(task));
}

MainQueue::TaskId QtMainQueue::enqueueDelayed(double delaySeconds, TimerClock clock, std::function<void()> task)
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
        startTimer(id, delay, clock);
    } else {
        QMetaObject::invokeMethod(
            m_context.get(), [this, id, delay, clock] { startTimer(id, delay, clock); }, Qt::QueuedConnection);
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

void QtMainQueue::startTimer(TaskId id, std::chrono::milliseconds delay, TimerClock clock)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_delayed.contains(id)) // cancelled before the timer could start
            return;
    }
    if (clock == TimerClock::CountingSleep) {
        m_timers.emplace(id, new BootClockTimer(delay, [this, id] { fire(id); }, m_context.get()));
        return;
    }
    auto *timer = new QTimer(m_context.get());
    timer->setSingleShot(true);
    // A task posted "after" a delay never runs before it: the toolkit's
    // default, coarse timers may fire up to 5 % early.
    timer->setTimerType(Qt::PreciseTimer);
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
    if (auto *timer = qobject_cast<QTimer *>(it->second))
        timer->stop();
    else
        static_cast<BootClockTimer *>(it->second)->stop();
    it->second->deleteLater(); // cancel() may be called from inside another timer's task
    m_timers.erase(it);
}

} // namespace ferrick::platform
