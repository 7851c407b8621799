#pragma once

#include "FerrickHub/HubPanelFeatures.h"

#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace ferrick::design {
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
/// it. Everything it shows comes from the store and the confirmation object,
/// so it is rebuilt after every write and every change of the question.
/// Main thread only.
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
    /// Rebuilds the rows from the store and the pending question.
    void rebuild();

private:
    QWidget *confirmationBlock();

    ModuleAvailabilityStore &m_store;
    ModuleShutdownConfirmation &m_shutdown;
    HubPanelFeatures m_features;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    design::DSSettingsChoice *m_presetChoice = nullptr;
    design::DSSettingsRow *m_confirmationRow = nullptr;
    std::vector<design::DSSettingsToggleRow *> m_moduleRows;
    core::Subscription m_storeSubscription;
    core::Subscription m_shutdownSubscription;
};

} // namespace ferrick::hub
