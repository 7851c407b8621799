#pragma once

#include "FerrickHub/HubPanelFeatures.h"

#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

#include <memory>
#include <vector>

class QVBoxLayout;

namespace ferrick::design {
class DSKeyedRows;
class DSSettingsChoice;
class DSSettingsRow;
class DSSettingsToggleRow;
} // namespace ferrick::design

namespace ferrick::hub {

class ModuleAvailabilityStore;
class ModuleShutdownConfirmation;

/// The modules page: a "Start from" preset choice (only presets whose
/// modules all exist), one switch per module that exists, and the shutdown
/// question answered in place right under the switch or preset that raised
/// it. Everything it shows comes from the store and the confirmation object;
/// after every write and every change of the question the rows are brought up
/// to date in place (keyed rows), so the switch the person used keeps the
/// focus and a screen reader's place. Main thread only.
class ModulesSettingsSection final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString note = QStringLiteral("Turned-off modules keep their data and settings.");
    static inline const QString customTitle = QStringLiteral("Custom");

    /// The store and the confirmation object must outlive the view.
    ModulesSettingsSection(ModuleAvailabilityStore &store, ModuleShutdownConfirmation &shutdown,
                           HubPanelFeatures features, QWidget *parent = nullptr);
    ~ModulesSettingsSection() override;

    /// The preset title the choice shows: the matching offered preset, else "Custom".
    QString currentPresetTitle() const;
    design::DSSettingsChoice *presetChoice() const { return m_presetChoice; }
    const std::vector<design::DSSettingsToggleRow *> &moduleRows() const { return m_moduleRows; }
    /// The confirmation row, when a question is open.
    design::DSSettingsRow *confirmationRow() const { return m_confirmationRow; }
    /// Brings the rows up to date with the store and the pending question.
    void rebuild();

private:
    QWidget *makeRow(const QString &key);
    QWidget *confirmationBlock();
    /// Answers the open question; the focus then goes back to the switch or
    /// choice that raised it when it was on the answer's buttons.
    void answer(bool confirm);

    ModuleAvailabilityStore &m_store;
    ModuleShutdownConfirmation &m_shutdown;
    HubPanelFeatures m_features;
    std::unique_ptr<design::DSKeyedRows> m_rows;
    design::DSSettingsChoice *m_presetChoice = nullptr;
    design::DSSettingsRow *m_confirmationRow = nullptr;
    std::vector<design::DSSettingsToggleRow *> m_moduleRows;
    core::Subscription m_storeSubscription;
    core::Subscription m_shutdownSubscription;
};

} // namespace ferrick::hub
