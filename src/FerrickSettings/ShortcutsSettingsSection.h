#pragma once

#include "FerrickSettings/ShortcutRecorderSetup.h"

#include "FerrickCore/ShortcutEntry.h"
#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

#include <memory>
#include <variant>
#include <vector>

class QVBoxLayout;

namespace ferrick::core {
class ShortcutCatalog;
}
namespace ferrick::design {
class DSKeyedRows;
}

namespace ferrick::settings {

class HotkeyRecorderView;

/// The Shortcuts page: one recorder per shortcut a person may change, then
/// one read-only row for every other shortcut in the live catalogue, with
/// where (if anywhere) it is changed. Follows the catalogue while shown.
/// Main thread only.
class ShortcutsSettingsSection final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString catalogCaption = QStringLiteral("Every combination this build listens for.");

    /// One planned row: a recorder or a fixed row, by id.
    struct RowPlan {
        enum class Kind { Recorder, Fixed };
        Kind kind = Kind::Fixed;
        QString id;
        bool operator==(const RowPlan &) const = default;
    };

    /// The recorders in their order, then every catalogue entry that has no
    /// recorder, in the catalogue's order.
    static std::vector<RowPlan> plan(const QStringList &recorderIDs, const QList<core::ShortcutEntry> &entries);
    /// "Change it in " and the place, or "Fixed in this build".
    static QString fixedCaption(const core::ShortcutEntry &entry);
    /// The action, ". Press ", the keys in words, ". " and the caption.
    static QString fixedSpokenLabel(const core::ShortcutEntry &entry);

    /// `catalog` may be null (only the recorders show). After a recorder's pick
    /// has gone to its owner, `currentRecorders` (when given) supplies the
    /// specs as they now stand, and every recorder takes its own: the new
    /// chord in the picked one's chip, in the others' taken combinations.
    ShortcutsSettingsSection(std::vector<ShortcutRecorderSetup> recorders, core::ShortcutCatalog *catalog,
                             HotkeyRecorderServices services,
                             std::function<std::vector<ShortcutRecorderSetup>()> currentRecorders = {},
                             QWidget *parent = nullptr);
    ~ShortcutsSettingsSection() override;

    const std::vector<HotkeyRecorderView *> &recorderViews() const { return m_recorderViews; }
    /// The labels of the rows shown, in order.
    QStringList rowLabels() const;

private:
    void rebuildFixedRows();
    /// `spec` with an `onPick` that refreshes the recorders after the owner's.
    ShortcutRecorderSetup followingPicks(ShortcutRecorderSetup spec);
    void refreshRecorders();

    std::vector<ShortcutRecorderSetup> m_recorders;
    core::ShortcutCatalog *m_catalog;
    HotkeyRecorderServices m_services;
    std::function<std::vector<ShortcutRecorderSetup>()> m_currentRecorders;
    QVBoxLayout *m_layout;
    static inline const QString recorderKeyPrefix = QStringLiteral("recorder:");
    static inline const QString fixedKeyPrefix = QStringLiteral("fixed:");
    QWidget *m_group = nullptr;
    std::unique_ptr<design::DSKeyedRows> m_keyedRows;
    std::vector<HotkeyRecorderView *> m_recorderViews;
    std::vector<std::pair<QString, QWidget *>> m_rows;
    core::Subscription m_catalogSubscription;
};

} // namespace ferrick::settings
