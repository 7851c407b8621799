#include "FerrickHub/PanelStyleSettingsRow.h"

#include "FerrickHub/PanelStyleSettings.h"

#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSMotion.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsRow.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace ferrick::hub {

PanelStyleSettingsRow::PanelStyleSettingsRow(PanelStyleSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_layout(new QVBoxLayout(this))
    , m_control(new QWidget(this))
    , m_restart(new design::DSBorderedButton(PanelStyleMenuPrompt::restartButton))
    , m_segmented(new design::DSSegmented(
          QStringLiteral("Panel style"),
          {{int(PanelStyle::Notch), PanelStyleSettings::displayName(PanelStyle::Notch)},
           {int(PanelStyle::Bubble), PanelStyleSettings::displayName(PanelStyle::Bubble)}},
          int(settings.style())))
    , m_restartFade(new QVariantAnimation(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The controls live as long as the row: the fade runs on across a change
    // of caption, and a click's sender is never deleted under it.
    auto *controls = new QHBoxLayout(m_control);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    m_restart->setAccentTint(true);
    connect(m_restart, &QAbstractButton::clicked, this, [this] { m_settings.restartNow(); });
    controls->addWidget(m_restart);
    connect(m_segmented, &design::DSSegmented::selectionWritten, this,
            [this](const QVariant &value) { m_settings.select(PanelStyle(value.toInt())); });
    controls->addWidget(m_segmented);

    m_restartFade->setDuration(restartFadeMs);
    QEasingCurve easeOut;
    easeOut.setCustomType(&design::DSMotion::easeOut);
    m_restartFade->setEasingCurve(easeOut);
    connect(m_restartFade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { showRestartOpacity(value.toDouble()); });
    // The first state is shown as it is.
    const double shown = m_settings.needsRestart() ? 1.0 : 0.0;
    m_restartFade->setStartValue(shown);
    m_restartFade->setEndValue(shown);
    showRestartOpacity(shown);

    m_subscription = m_settings.observe([this] { refresh(); });
    refresh();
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

void PanelStyleSettingsRow::showRestartOpacity(double opacity)
{
    m_restartOpacity = opacity;
    m_restart->setVisible(opacity > 0);
    // The effect only while the button is partly there: a settled button
    // draws straight into the row.
    if (opacity > 0 && opacity < 1) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_restart->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect;
            m_restart->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    } else if (m_restart->graphicsEffect()) {
        m_restart->setGraphicsEffect(nullptr);
    }
}

void PanelStyleSettingsRow::refresh()
{
    const bool needsRestart = m_settings.needsRestart();
    m_restart->setEnabled(m_settings.restartState() != PanelStyleSettings::RestartState::Restarting);
    m_segmented->setSelection(int(m_settings.style()));
    // From where the button shows now; at once while the row is off screen.
    design::DSMotion::animateTo(*m_restartFade, needsRestart ? 1.0 : 0.0, false, this);

    // The row is made once and only its caption changes: the segment the
    // person pressed keeps the focus, and "Restart now" stays beside it in
    // the focus chain.
    if (!m_row) {
        design::DSSettingsRow::Options options;
        options.caption = caption();
        options.captionIsError = captionIsError();
        m_row = new design::DSSettingsRow(QStringLiteral("Panel style"), options, m_control);
        m_layout->addWidget(m_row);
        return;
    }
    m_row->setCaption(caption(), captionIsError());
}

} // namespace ferrick::hub
