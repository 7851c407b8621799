#pragma once

#include "Platform/DefaultsObservers.h"
#include "Platform/DefaultsStore.h"

#include <QVariantMap>

namespace ferrick::platform {

/// An in-memory defaults store for tests, with the same normalisation and
/// change notification as the live store.
class MemoryDefaultsStore final : public DefaultsStore
{
public:
    MemoryDefaultsStore() = default;
    /// Starts with `initial` (normalised; unsupported entries are refused and logged).
    explicit MemoryDefaultsStore(const QVariantMap &initial);

    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void removeValue(const QString &key) override;
    QStringList keys() const override;
    [[nodiscard]] core::Subscription observe(const QString &key, std::function<void()> handler) override;

    /// Every stored value.
    QVariantMap values() const { return m_values; }

private:
    QVariantMap m_values;
    DefaultsObservers m_observers;
};

} // namespace ferrick::platform
