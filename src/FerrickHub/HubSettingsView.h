#pragma once

#include "FerrickHub/HubPanelFeatures.h"

#include <QWidget>

#include <functional>

namespace ferrick::hub {

class ModuleAvailabilityStore;
class ModuleShutdownConfirmation;
class ModulesSettingsSection;

/// The hub's own settings page, behind the strip's gear: the modules section
/// (when modules exist) and the panel-style row (when given). Main thread only.
class HubSettingsView final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString title = QStringLiteral("Settings");

    /// `store` and `shutdown` may be null (no modules section).
    HubSettingsView(ModuleAvailabilityStore *store, ModuleShutdownConfirmation *shutdown, HubPanelFeatures features,
                    const std::function<QWidget *()> &makePanelStyleRow, QWidget *parent = nullptr);
    ~HubSettingsView() override;

    /// Whether a page built from these inputs has anything to show.
    static bool hasContent(bool hasModuleSection, const HubPanelFeatures &features,
                           const std::function<QWidget *()> &makePanelStyleRow);

    ModulesSettingsSection *modulesSection() const { return m_modules; }
    QWidget *panelStyleRow() const { return m_panelStyle; }

private:
    ModulesSettingsSection *m_modules = nullptr;
    QWidget *m_panelStyle = nullptr;
};

} // namespace ferrick::hub
