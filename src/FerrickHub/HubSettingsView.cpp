/*
 * Builds the settings page once, in the constructor: a fixed header above a scroll area whose
 * column holds up to two sections. Each section is added only if its inputs allow it, and
 * hasContent lets a caller ask beforehand whether a page is worth offering.
 */
#include "FerrickHub/HubSettingsView.h"

#include "FerrickHub/HubScrollArea.h"
#include "FerrickHub/ModulesSettingsSection.h"

#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsSection.h"

#include <QVBoxLayout>

namespace ferrick::hub {

HubSettingsView::HubSettingsView(ModuleAvailabilityStore *store, ModuleShutdownConfirmation *shutdown,
                                 HubPanelFeatures features, const std::function<QWidget *()> &makePanelStyleRow,
                                 QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new design::DSPageHeader(title));
    auto *scroll = new HubScrollArea;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (makePanelStyleRow) {
        // The factory may return null; the section is created only after a row exists, so no empty
        // Panel heading appears.
        if (QWidget *row = makePanelStyleRow()) {
            m_panelStyle = row;
            auto *section = new design::DSSettingsSection(QStringLiteral("Panel"));
            auto *group = new design::DSSettingsGroup;
            group->addRow(row);
            section->addWidget(group);
            column->addWidget(section);
        }
    }
    // ModulesSettingsSection takes the store and the confirmation by reference, so both pointers
    // must be non-null here.
    if (store && shutdown && !features.modules.empty()) {
        auto *section = new design::DSSettingsSection(QStringLiteral("Modules"));
        m_modules = new ModulesSettingsSection(*store, *shutdown, features);
        section->addWidget(m_modules);
        column->addWidget(section);
    }
    scroll->setPage(content);
    layout->addWidget(scroll, 1);
    design::DSScrollEdgeFadeModifier::addEndAir(content, column);
    // The resizable scroll area stretches a short page to the viewport; this last stretch takes
    // the spare height and keeps the sections at the top.
    column->addStretch(1);
}

HubSettingsView::~HubSettingsView() = default;

bool HubSettingsView::hasContent(bool hasModuleSection, const HubPanelFeatures &features,
                                 const std::function<QWidget *()> &makePanelStyleRow)
{
    // Tests only whether the factory is set, since calling it would create a widget.
    return (hasModuleSection && !features.modules.empty()) || static_cast<bool>(makePanelStyleRow);
}

} // namespace ferrick::hub
