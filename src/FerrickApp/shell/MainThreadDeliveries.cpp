/*
 * Keeps a stack of descriptions of the events being delivered, pushed as a delivery begins and
 * popped as it ends, so a delivery started inside another lies on top of it. Begins and ends have
 * to pair up for the top to be the innermost one. current() copies the top under the lock and
 * turns it into text afterwards.
 */
#include "FerrickApp/shell/MainThreadDeliveries.h"

#include <QEvent>
#include <QMetaEnum>
#include <QMetaObject>
#include <QObject>

namespace ferrick::app {

namespace {

QString eventName(int type)
{
    // A type without an enumerator, such as a custom event numbered 1001, gives null here and is
    // shown as "1001".
    const char *key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return key ? QString::fromLatin1(key) : QString::number(type);
}

QString className(const QMetaObject *meta)
{
    return meta ? QString::fromLatin1(meta->className()) : QString();
}

} // namespace

MainThreadDeliveries::MainThreadDeliveries()
{
    // Up to 64 nested deliveries are pushed without reallocating under the lock.
    m_stack.reserve(64);
}

MainThreadDeliveries::~MainThreadDeliveries() = default;

void MainThreadDeliveries::deliveryBegins(QObject *receiver, QEvent *event)
{
    // Everything is copied now, before the lock: the receiver may be deleted while it handles the
    // event, and a reader on another thread must not touch it.
    Entry entry;
    entry.receiverClass = receiver->metaObject();
    entry.name = receiver->objectName();
    entry.eventType = int(event->type());
    if (const QObject *parent = receiver->parent()) {
        entry.parentClass = parent->metaObject();
        entry.parentName = parent->objectName();
    }
    const std::lock_guard lock(m_mutex);
    m_stack.push_back(std::move(entry));
}

void MainThreadDeliveries::deliveryEnds()
{
    Entry ended;
    {
        const std::lock_guard lock(m_mutex);
        // An end without a recorded begin is ignored, as back() on an empty vector is undefined.
        if (m_stack.empty())
            return;
        // The names are let go of outside the lock.
        ended = std::move(m_stack.back());
        m_stack.pop_back();
    }
}

core::MainThreadStalls::Delivery MainThreadDeliveries::current() const
{
    Entry innermost;
    int depth = 0;
    {
        const std::lock_guard lock(m_mutex);
        depth = int(m_stack.size());
        if (depth == 0)
            return {};
        innermost = m_stack.back();
    }
    core::MainThreadStalls::Delivery delivery;
    delivery.event = eventName(innermost.eventType);
    delivery.receiver = className(innermost.receiverClass);
    delivery.name = innermost.name;
    delivery.parent = className(innermost.parentClass);
    delivery.parentName = innermost.parentName;
    delivery.depth = depth;
    return delivery;
}

} // namespace ferrick::app
