#pragma once

#include "FerrickCore/HotkeyBinding.h"
#include "FerrickCore/HotkeyCombination.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QString>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::app {

/// The global shortcuts installed in this process, by shortcut identifier
/// ("clipboard.open"). The shortcut installers record a binding here whenever
/// they install one and then call writeShortcutSnapshotIfArmed(). Entries are
/// never removed: a switched-off feature's combination stays reported as taken,
/// so a recorder cannot hand it to another shortcut while the feature is off.
/// One instance per process, owned by the composition root. Main thread only.
class LiveBindingsStore final
{
public:
    /// The dictation feature's test-control arming key, which also arms the snapshot.
    static QString snapshotArmingKey();
    /// "<temp>/ferrick-test-shortcuts.json"
    static QString defaultSnapshotPath();

    /// `defaults` is read on every snapshot and must outlive the store; an
    /// empty `snapshotPath` means defaultSnapshotPath().
    explicit LiveBindingsStore(const platform::DefaultsStore &defaults, QString snapshotPath = {});
    LiveBindingsStore(const LiveBindingsStore &) = delete;
    LiveBindingsStore &operator=(const LiveBindingsStore &) = delete;

    /// Adds the binding installed under `id`, or replaces the one there.
    void install(const QString &id, const core::HotkeyBinding &binding);
    /// Every installed binding, ordered by identifier.
    const QMap<QString, core::HotkeyBinding> &bindings() const { return m_bindings; }

    /// The spoken owner of a shortcut identifier ("the clipboard"); an unknown
    /// identifier is its own label.
    static QString ownerLabel(const QString &id);

    /// Every installed combination except the one under `excluding` (the
    /// shortcut being recorded), with its owner's label. When two shortcuts
    /// share a combination, the one whose identifier sorts first keeps it, so
    /// the answer does not depend on installation order.
    QHash<core::HotkeyCombination, QString> takenCombinations(const QString &excluding) const;

    /// {"shortcuts": [{"id", "keyCode", "modifiers", "keys"} …]}, ordered by identifier.
    QJsonObject snapshot() const;
    /// When the arming key is set, replaces the snapshot file with snapshot(),
    /// pretty-printed (atomically, never through a symbolic link). Failures
    /// are logged by the writer and otherwise ignored.
    void writeShortcutSnapshotIfArmed() const;

    const QString &snapshotPath() const { return m_snapshotPath; }

private:
    const platform::DefaultsStore &m_defaults;
    QString m_snapshotPath;
    QMap<QString, core::HotkeyBinding> m_bindings;
};

} // namespace ferrick::app
