#include "FerrickSettings/DictationSettingsView.h"

#include "FerrickDesign/DSSettingsSection.h"

#include <QVBoxLayout>

namespace ferrick::settings {

DictationSettingsView::DictationSettingsView(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_models(new DictationModelSection(std::move(inputs.models)))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    if (inputs.showsSectionLabel)
        column->addWidget(new design::DSSettingsSectionHeader(QStringLiteral("Dictation")));
    auto *models = new design::DSSettingsSection(QStringLiteral("Transcription model"));
    models->addWidget(m_models);
    column->addWidget(models);
}

DictationSettingsView::~DictationSettingsView() = default;

} // namespace ferrick::settings
