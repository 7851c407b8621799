#pragma once

#include <QApplication>

#include <atomic>

class QEvent;
class QObject;

namespace ferrick::app {

/// Told of each event the main thread delivers, as it begins and as it ends
/// (nested deliveries nest). Called on the main thread only, for every event,
/// so it must be quick.
class DeliveryObserver
{
public:
    virtual ~DeliveryObserver() = default;
    virtual void deliveryBegins(QObject *receiver, QEvent *event) = 0;
    virtual void deliveryEnds() = 0;
};

/// Ondrel's application object: QApplication, whose every event delivery on
/// the main thread can be told to a DeliveryObserver (a test build's
/// main-thread watch). Without an observer it is QApplication.
class WatchedApplication final : public QApplication
{
    Q_OBJECT
public:
    WatchedApplication(int &argc, char **argv);
    ~WatchedApplication() override;

    /// The running WatchedApplication, or null when the application object is
    /// another (a test program's plain QApplication).
    static WatchedApplication *instance();

    /// From now on, tells `observer` of every delivery on the main thread;
    /// null stops it. Main thread only; the observer outlives its setting.
    void setDeliveryObserver(DeliveryObserver *observer);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    std::atomic<DeliveryObserver *> m_observer{nullptr};
};

} // namespace ferrick::app
