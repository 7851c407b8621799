#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace ferrick::design {
class DSSettingsToggleRow;
}
namespace ferrick::chassistap {
class ChassisTapController;
class ChassisTapSettings;
} // namespace ferrick::chassistap

namespace ferrick::app {

/// The chassis tap row of the Experimental page: the switch, written through
/// the settings, and, while the controller finds no readings on this computer,
/// a line that says taps do nothing here: because there is no accelerometer
/// it can read, or because another program holds it. Follows both while shown.
/// Main thread.
class ChassisTapSettingsRow final : public QWidget
{
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Double-tap the side of your computer");
    static inline const QString unsupportedText =
        QStringLiteral("This computer has no accelerometer Ondrel can read, so taps do nothing here.");
    static inline const QString inUseText = QStringLiteral(
        "Another program (such as a sensor service) is using the accelerometer, so taps do nothing here.");

    /// `heldElsewhere` tells, once readings stopped, whether the accelerometer
    /// is there but held by another program; empty: never.
    ChassisTapSettingsRow(chassistap::ChassisTapSettings &settings, chassistap::ChassisTapController &controller,
                          std::function<bool()> heldElsewhere = {}, QWidget *parent = nullptr);
    ~ChassisTapSettingsRow() override;

    design::DSSettingsToggleRow *toggle() const { return m_toggle; }
    /// The unsupported line; hidden while readings come or the switch was never on.
    QLabel *unsupportedLabel() const { return m_unsupported; }

private:
    void follow();

    chassistap::ChassisTapSettings &m_settings;
    chassistap::ChassisTapController &m_controller;
    std::function<bool()> m_heldElsewhere;
    design::DSSettingsToggleRow *m_toggle = nullptr;
    QLabel *m_unsupported = nullptr;
    core::Subscription m_enabledWatch;
    core::Subscription m_supportedWatch;
};

} // namespace ferrick::app
