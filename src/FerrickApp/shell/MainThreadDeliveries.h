#pragma once

#include "FerrickApp/shell/WatchedApplication.h"

#include "FerrickCore/MainThreadStalls.h"

#include <QString>

#include <mutex>
#include <vector>

struct QMetaObject;

namespace ferrick::app {

/// The event deliveries under way on the main thread, innermost last, as a
/// WatchedApplication reports them; another thread reads the innermost one
/// (`current`). Each delivery costs a lock and two shared-string copies, so
/// only a test build's watch keeps one.
class MainThreadDeliveries final : public DeliveryObserver
{
public:
    MainThreadDeliveries();
    ~MainThreadDeliveries() override;

    void deliveryBegins(QObject *receiver, QEvent *event) override;
    void deliveryEnds() override;

    /// The innermost delivery under way; depth 0 and no event when the main
    /// thread delivers nothing now. Any thread.
    core::MainThreadStalls::Delivery current() const;

private:
    struct Entry {
        const QMetaObject *receiverClass = nullptr;
        QString name;
        int eventType = 0;
        const QMetaObject *parentClass = nullptr;
        QString parentName;
    };

    mutable std::mutex m_mutex;
    std::vector<Entry> m_stack; // guarded by m_mutex
};

} // namespace ferrick::app
