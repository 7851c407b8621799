#include "FerrickApp/shell/WatchedApplication.h"

#include <QThread>

namespace ferrick::app {

namespace {

/// Ends the observed delivery however notify() leaves (an exception from a
/// handler passes through).
class DeliveryScope
{
public:
    explicit DeliveryScope(DeliveryObserver *observer)
        : m_observer(observer)
    {
    }
    ~DeliveryScope()
    {
        if (m_observer)
            m_observer->deliveryEnds();
    }
    DeliveryScope(const DeliveryScope &) = delete;
    DeliveryScope &operator=(const DeliveryScope &) = delete;

private:
    DeliveryObserver *m_observer;
};

} // namespace

WatchedApplication::WatchedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

WatchedApplication::~WatchedApplication() = default;

WatchedApplication *WatchedApplication::instance()
{
    return qobject_cast<WatchedApplication *>(QCoreApplication::instance());
}

void WatchedApplication::setDeliveryObserver(DeliveryObserver *observer)
{
    m_observer.store(observer, std::memory_order_release);
}

bool WatchedApplication::notify(QObject *receiver, QEvent *event)
{
    DeliveryObserver *observer = m_observer.load(std::memory_order_acquire);
    // Threads with loops of their own deliver through here too; only the main
    // thread's deliveries are observed.
    if (!observer || QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    observer->deliveryBegins(receiver, event);
    const DeliveryScope scope(observer);
    return QApplication::notify(receiver, event);
}

} // namespace ferrick::app
