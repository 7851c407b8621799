/*
 * Builds the switch with its note underneath and keeps both in step with the settings and the
 * controller. A click only writes the setting; the two subscriptions then bring any change, from
 * here or elsewhere, to follow(), which reads the current state again instead of trusting the
 * value it was sent. The settings and the controller are held by reference, so both must outlive
 * the row.
 */
#include "FerrickApp/chassistap/ChassisTapSettingsRow.h"

#include "FerrickDesign/DSLabelLook.h"
#include "FerrickChassisTap/ChassisTapController.h"
#include "FerrickChassisTap/ChassisTapSettings.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickSettings/SettingsLabel.h"
#include "FerrickDesign/DSSettingsRow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ferrick::app {

ChassisTapSettingsRow::ChassisTapSettingsRow(chassistap::ChassisTapSettings &settings,
                                             chassistap::ChassisTapController &controller,
                                             std::function<bool()> heldElsewhere, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_controller(controller)
    , m_heldElsewhere(std::move(heldElsewhere))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_toggle = new design::DSSettingsToggleRow(
        title,
        QStringLiteral("Tap twice on the left or right edge to open or close Ondrel. No permission needed. It may "
                       "miss a tap or react to a bump, and on some computers it does nothing."),
        m_settings.isEnabled(), false);
    m_toggle->setObjectName(QStringLiteral("chassisTap"));
    connect(m_toggle, &design::DSSettingsToggleRow::toggled, this, [this](bool on) { m_settings.setEnabled(on); });
    column->addWidget(m_toggle);
    m_unsupported = new settings::SettingsLabel(QString(), design::DSFont::text(11, 400), design::DSInkRole::Danger);
    m_unsupported->setObjectName(QStringLiteral("chassisTapUnsupported"));
    column->addWidget(m_unsupported);
    // Subscribed only after both widgets exist, because follow() uses them without a null check.
    m_enabledWatch = m_settings.isEnabled.observe([this](bool) { follow(); });
    m_supportedWatch = m_controller.isSupported.observe([this](bool) { follow(); });
    // Gives the note its first text and visibility, which the widgets were not given when made.
    follow();
}

ChassisTapSettingsRow::~ChassisTapSettingsRow() = default;

void ChassisTapSettingsRow::follow()
{
    // A click has already moved the switch by the time the setting changes, so it is set only when
    // the two differ, as after a change made elsewhere.
    if (m_toggle->isOn() != m_settings.isEnabled())
        m_toggle->setOn(m_settings.isEnabled());
    // Empty while readings come, so a screen reader finds no stale line either.
    const QString note = m_controller.isSupported()             ? QString()
                         : m_heldElsewhere && m_heldElsewhere() ? inUseText
                                                                : unsupportedText;
    // The holder is asked about only when readings are missing; without that callback the note
    // falls back to unsupportedText.
    design::setLabelText(m_unsupported, note);
    m_unsupported->setAccessibleName(note);
    m_unsupported->setVisible(!note.isEmpty());
}

} // namespace ferrick::app
