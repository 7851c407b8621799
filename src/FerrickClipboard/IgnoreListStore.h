#pragma once

#include "FerrickCore/Observable.h"

#include <QSet>
#include <QString>

#include <optional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::clipboard {

/// The applications whose copies the history never records, kept as a sorted
/// array of bundle identifiers under "ferrick.ignoredBundleIDs". Empty by
/// default. Main thread.
class IgnoreListStore
{
public:
    static QString defaultsKey() { return QStringLiteral("ferrick.ignoredBundleIDs"); }

    explicit IgnoreListStore(platform::DefaultsStore &defaults);

    const QSet<QString> &bundleIDs() const { return m_bundleIDs.value(); }
    /// Replaces the set (observers hear only of a real change); not persisted.
    void setBundleIDs(QSet<QString> ids);
    [[nodiscard]] core::Subscription observe(std::function<void(const QSet<QString> &)> handler);

    bool contains(const std::optional<QString> &bundleID) const;
    /// Adds or removes the identifier, then writes the whole set (also when nothing changed).
    void add(const QString &bundleID);
    void remove(const QString &bundleID);

private:
    void persist();

    platform::DefaultsStore &m_defaults;
    core::Observable<QSet<QString>> m_bundleIDs;
};

} // namespace ferrick::clipboard
