#include "FerrickHub/PanelStyleSettingsRow.h"

#include "FerrickHub/PanelStyleSettings.h"

#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ferrick::hub {

PanelStyleSettingsRow::PanelStyleSettingsRow(PanelStyleSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_subscription = m_settings.observe([this] { rebuild(); });
    rebuild();
}

PanelStyleSettingsRow::~PanelStyleSettingsRow() = default;

QString PanelStyleSettingsRow::caption() const
{
    if (!m_settings.needsRestart())
        return idleCaption;
    switch (m_settings.restartState()) {
    case PanelStyleSettings::RestartState::Idle:
        return PanelStyleMenuPrompt::informativeText;
    case PanelStyleSettings::RestartState::Restarting:
        return QStringLiteral("Restarting…");
    case PanelStyleSettings::RestartState::Failed:
        return PanelStyleMenuPrompt::failureMessage;
    }
    return {};
}

bool PanelStyleSettingsRow::captionIsError() const
{
    return m_settings.needsRestart() && m_settings.restartState() == PanelStyleSettings::RestartState::Failed;
}

void PanelStyleSettingsRow::rebuild()
{
    if (m_row) {
        // The old row may hold the sender of the change being shown.
        m_row->hide();
        m_row->deleteLater();
    }
    auto *control = new QWidget;
    auto *controls = new QHBoxLayout(control);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    if (m_settings.needsRestart()) {
        auto *restart = new design::DSBorderedButton(PanelStyleMenuPrompt::restartButton);
        restart->setEnabled(m_settings.restartState() != PanelStyleSettings::RestartState::Restarting);
        connect(restart, &QAbstractButton::clicked, this, [this] { m_settings.restartNow(); });
        controls->addWidget(restart);
    }
    auto *segmented = new design::DSSegmented(
        QStringLiteral("Panel style"),
        {{int(PanelStyle::Notch), PanelStyleSettings::displayName(PanelStyle::Notch)},
         {int(PanelStyle::Bubble), PanelStyleSettings::displayName(PanelStyle::Bubble)}},
        int(m_settings.style()));
    connect(segmented, &design::DSSegmented::selectionWritten, this,
            [this](const QVariant &value) { m_settings.select(PanelStyle(value.toInt())); });
    controls->addWidget(segmented);
    design::DSSettingsRow::Options options;
    options.caption = caption();
    options.captionIsError = captionIsError();
    m_row = new design::DSSettingsRow(QStringLiteral("Panel style"), options, control);
    m_layout->addWidget(m_row);
}

} // namespace ferrick::hub
