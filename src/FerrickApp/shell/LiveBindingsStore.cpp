/*
 * Holds one map from shortcut identifier to binding, filled by install() and read by the other
 * methods. takenCombinations() inverts it into combination and owner label, while snapshot() turns
 * it into JSON that writeShortcutSnapshotIfArmed() hands to the background writer. A snapshot
 * holds the bindings of the moment it is taken, so the install() it should show has to come first.
 */
#include "FerrickApp/shell/LiveBindingsStore.h"

#include "FerrickCore/HotkeyKeyNames.h"

#include "Platform/SnapshotWriter.h"
#include "Platform/TestControlChannel.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ferrick::app {

QString LiveBindingsStore::snapshotArmingKey()
{
    return QStringLiteral("FKTestSTTControl");
}

QString LiveBindingsStore::defaultSnapshotPath()
{
    return platform::TestControlChannel::defaultSnapshotPath(QStringLiteral("shortcuts"));
}

LiveBindingsStore::LiveBindingsStore(const platform::DefaultsStore &defaults, QString snapshotPath)
    : m_defaults(defaults)
    , m_snapshotPath(snapshotPath.isEmpty() ? defaultSnapshotPath() : std::move(snapshotPath))
{
}

void LiveBindingsStore::install(const QString &id, const core::HotkeyBinding &binding)
{
    m_bindings.insert(id, binding);
}

QString LiveBindingsStore::ownerLabel(const QString &id)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("clipboard.open"), QStringLiteral("the clipboard")},
        {QStringLiteral("notes.open"), QStringLiteral("notes")},
        {QStringLiteral("dictation.toggle"), QStringLiteral("dictation")},
        {QStringLiteral("keyboard.cycleLayout"), QStringLiteral("the layout switch")},
        {QStringLiteral("windows.switcher"), QStringLiteral("the window switcher")},
    };
    return labels.value(id, id);
}

QHash<core::HotkeyCombination, QString> LiveBindingsStore::takenCombinations(const QString &excluding) const
{
    QHash<core::HotkeyCombination, QString> taken;
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
        if (it.key() == excluding)
            continue;
        // The combination is built from the key's name, not its code, so two codes with the same
        // name and modifiers count as one.
        const core::HotkeyCombination combination(core::HotkeyKeyNames::name(it.value().keyCode()),
                                                  it.value().modifiers());
        // QHash::insert() would overwrite, so this check is what lets the first identifier win. If
        // "clipboard.open" and "notes.open" share a combination, it belongs to "the clipboard";
        // with "clipboard.open" excluded, it belongs to "notes".
        if (!taken.contains(combination))
            taken.insert(combination, ownerLabel(it.key()));
    }
    return taken;
}

QJsonObject LiveBindingsStore::snapshot() const
{
    QJsonArray shortcuts;
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
        shortcuts.append(QJsonObject{
            {QStringLiteral("id"), it.key()},
            {QStringLiteral("keyCode"), qint64(it.value().keyCode())},
            {QStringLiteral("modifiers"), it.value().persistedModifiers()},
            {QStringLiteral("keys"), it.value().displayString()},
        });
    }
    return QJsonObject{{QStringLiteral("shortcuts"), shortcuts}};
}

void LiveBindingsStore::writeShortcutSnapshotIfArmed() const
{
    // Checked first, so an unarmed process builds no JSON and starts no write.
    if (!platform::TestControlChannel::isArmed(m_defaults, snapshotArmingKey()))
        return;
    // The JSON text is complete before the writer is called, so the background work never reads
    // m_bindings.
    platform::SnapshotWriter::writeInBackground(m_snapshotPath, QJsonDocument(snapshot()).toJson(QJsonDocument::Indented),
                                                 platform::SnapshotWriter::Durability::Replaced);
}

} // namespace ferrick::app
