#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace ferrick::clipboard {
class AppCatalog;
class ClipboardCaptureService;
class IgnoreListStore;
class RetentionSettings;
} // namespace ferrick::clipboard
namespace ferrick::design {
class DSKeyedRows;
class DSMenuChip;
class DSSegmented;
class DSSettingsGroup;
} // namespace ferrick::design

namespace ferrick::settings {

/// The Clipboard page: how long the history keeps copies, the pause switch,
/// whether copies from a linked phone are recorded, the applications whose
/// copies are never recorded (picked from the running ones or the frontmost
/// one) and clearing the history. It keeps nothing:
/// every control writes through the clipboard's objects, and the rows follow
/// the ignore list and the retention as they change, in place (keyed rows:
/// titles, and the bundle ID of each ignored application). Main thread only.
class ClipboardSettingsSection final : public QWidget
{
    Q_OBJECT

public:
    struct Inputs {
        clipboard::IgnoreListStore *ignoreList = nullptr;
        clipboard::RetentionSettings *retention = nullptr;
        /// Null: the pause and phone switches are left out.
        clipboard::ClipboardCaptureService *captureService = nullptr;
        std::shared_ptr<clipboard::AppCatalog> catalog;
        std::function<void()> onClearHistory;
        /// The application in front (other than Ondrel), or none.
        std::function<std::optional<QString>()> frontmostBundleID;
    };

    static inline const QString retentionTitle = QStringLiteral("Keep history for");
    static inline const QString phoneCopiesTitle = QStringLiteral("Record copies from your phone");
    /// The retention choices, in days (0: forever), with their labels.
    static const std::vector<std::pair<qint64, QString>> &retentionChoices();

    explicit ClipboardSettingsSection(Inputs inputs, QWidget *parent = nullptr);
    ~ClipboardSettingsSection() override;

    /// The titles of the rows shown, top to bottom.
    QStringList rowTitles() const;
    QWidget *row(const QString &title) const;
    design::DSSegmented *retentionControl() const { return m_retention; }
    design::DSMenuChip *ignoreChip() const { return m_ignoreChip; }
    /// Fills the "Ignore an app…" menu from the running applications (what
    /// opening the chip does).
    void fillIgnoreMenu();

    void rebuild();

private:
    void scheduleRebuild();
    QWidget *makeRow(const QString &key);

    Inputs m_inputs;
    design::DSSettingsGroup *m_group = nullptr;
    design::DSSegmented *m_retention = nullptr;
    design::DSMenuChip *m_ignoreChip = nullptr;
    std::unique_ptr<design::DSKeyedRows> m_rows;
    bool m_rebuildPending = false;
    std::vector<core::Subscription> m_subscriptions;
};

} // namespace ferrick::settings
