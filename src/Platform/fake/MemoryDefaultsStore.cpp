/*
 * Values sit in a map and enter it only in normalised form, through normalizedValue() for the
 * initial ones and valueToStore() for later writes. A write that valueToStore() turns down leaves
 * both the map and the observers alone. Initial values are inserted without notifying.
 */
#include "Platform/fake/MemoryDefaultsStore.h"

#include "Platform/Logger.h"

namespace ferrick::platform {

namespace {

const Logger &logger()
{
    static const Logger log(QStringLiteral("app.ferrick"), QStringLiteral("defaults"));
    return log;
}

} // namespace

MemoryDefaultsStore::MemoryDefaultsStore(const QVariantMap &initial)
{
    for (auto it = initial.cbegin(); it != initial.cend(); ++it) {
        QString reason;
        const QVariant normal = normalizedValue(it.value(), &reason);
        if (normal.isValid())
            m_values.insert(it.key(), normal);
        else
            logger().error(QStringLiteral("Refused \"%1\": %2").arg(it.key(), reason));
    }
}

QVariant MemoryDefaultsStore::value(const QString &key) const
{
    return m_values.value(key);
}

void MemoryDefaultsStore::setValue(const QString &key, const QVariant &value)
{
    // An invalid QVariant stands for no value, so setting one removes the key.
    if (!value.isValid()) {
        removeValue(key);
        return;
    }
    const std::optional<QVariant> normal = valueToStore(key, value, m_values.value(key));
    if (!normal)
        return;
    // Stored before notifying, so a handler that reads the key gets the new value.
    m_values.insert(key, *normal);
    m_observers.notify(key);
}

void MemoryDefaultsStore::removeValue(const QString &key)
{
    // Removing a key that is not there notifies nobody.
    if (m_values.remove(key) > 0)
        m_observers.notify(key);
}

QStringList MemoryDefaultsStore::keys() const
{
    return m_values.keys();
}

core::Subscription MemoryDefaultsStore::observe(const QString &key, std::function<void()> handler)
{
    return m_observers.observe(key, std::move(handler));
}

} // namespace ferrick::platform
