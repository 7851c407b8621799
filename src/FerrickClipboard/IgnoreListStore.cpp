/*
 * Holds the ignored identifiers as an observable set and mirrors it to the defaults store. add and
 * remove change a copy, hand it to the observable and then persist; setBundleIDs stops at memory,
 * so its set reaches the store only with a later add or remove.
 */
#include "FerrickClipboard/IgnoreListStore.h"

#include "Platform/DefaultsStore.h"

#include <algorithm>

namespace ferrick::clipboard {

namespace {

/// A missing key, or a value that is not an array of strings, is an empty list.
QSet<QString> load(const platform::DefaultsStore &defaults)
{
    const QVariant value = defaults.value(IgnoreListStore::defaultsKey());
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QSet<QString> ids;
    for (const QVariant &entry : value.toList()) {
        // One entry of another type rejects the whole list: an array of "a" and 3 loads as empty,
        // not as "a".
        if (entry.typeId() != QMetaType::QString)
            return {};
        ids.insert(entry.toString());
    }
    return ids;
}

} // namespace

IgnoreListStore::IgnoreListStore(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_bundleIDs(load(defaults))
{
}

void IgnoreListStore::setBundleIDs(QSet<QString> ids)
{
    m_bundleIDs.set(std::move(ids));
}

core::Subscription IgnoreListStore::observe(std::function<void(const QSet<QString> &)> handler)
{
    return m_bundleIDs.observe(std::move(handler));
}

bool IgnoreListStore::contains(const std::optional<QString> &bundleID) const
{
    // A copy without a known application is never on the list.
    return bundleID && m_bundleIDs.value().contains(*bundleID);
}

void IgnoreListStore::add(const QString &bundleID)
{
    QSet<QString> ids = m_bundleIDs.value();
    ids.insert(bundleID);
    m_bundleIDs.set(std::move(ids));
    persist();
}

void IgnoreListStore::remove(const QString &bundleID)
{
    QSet<QString> ids = m_bundleIDs.value();
    ids.remove(bundleID);
    m_bundleIDs.set(std::move(ids));
    persist();
}

void IgnoreListStore::persist()
{
    // QSet has no stable order; sorting makes equal sets store equal arrays.
    QStringList sorted(m_bundleIDs.value().begin(), m_bundleIDs.value().end());
    std::sort(sorted.begin(), sorted.end()); // code-point order
    QVariantList list;
    for (const QString &id : sorted)
        list.append(id);
    m_defaults.setValue(defaultsKey(), list);
}

} // namespace ferrick::clipboard
