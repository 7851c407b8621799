#pragma once

#include "FerrickCore/HotkeyCombination.h"
#include "FerrickCoreTypes/Signal.h"
#include "FerrickSettings/ShortcutRecorderSetup.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QVBoxLayout;
class QVariantAnimation;

namespace ferrick::core {
class HotkeyArrivalCheck;
class RecordedHotkeySettings;
} // namespace ferrick::core
namespace ferrick::design {
class DSKeyedRows;
}
namespace ferrick::keyboard {
class KeyboardController;
}
namespace ferrick::autoswitch {
class AutoSwitchController;
}

namespace ferrick::settings {

class HotkeyRecorderView;

/// The hub panel's Keyboard tab: the current layout with a Switch button, the
/// layouts the cycle goes through (the current one marked), the recorder of
/// the layout shortcut and, when the auto-switch exists, its two switches with
/// the permission links. The list follows the keyboard controller at once;
/// the grants and the auto-switch switch are read when the tab appears and
/// after a switch is flipped. Main thread only.
class KeyboardTab final : public QWidget
{
    Q_OBJECT

public:
    struct Inputs {
        keyboard::KeyboardController *controller = nullptr; ///< required
        core::RecordedHotkeySettings *hotkey = nullptr;     ///< required
        core::HotkeyArrivalCheck *arrivalCheck = nullptr;
        /// The combinations every other shortcut uses, with their names.
        QHash<core::HotkeyCombination, QString> takenBy;
        HotkeyRecorderServices recorderServices;
        /// Null: no auto-switch section.
        autoswitch::AutoSwitchController *autoSwitch = nullptr;
        /// A manual switch to the next layout.
        std::function<void()> onCycle;
        std::function<bool()> inputMonitoringGranted;
        std::function<bool()> accessibilityGranted;
        /// Ask for the grant (once, when not yet answered).
        std::function<void()> requestInputMonitoring;
        std::function<void()> requestAccessibility;
        /// Opens Ondrel's Permissions tab.
        std::function<void()> openPermissions;
        /// Whether motion is reduced (the current-layout mark then moves at once); empty: it is not.
        std::function<bool()> reducesMotion;
    };

    static inline const QString autoSwitchLabel = QStringLiteral("Auto-switch (EN\u2194RU)");
    static inline const QString typoFixLabel = QStringLiteral("Fix the word too (rewrites text)");
    static inline const QString inputMonitoringLink = QStringLiteral("Allow Input Monitoring\u2026");
    static inline const QString accessibilityLink = QStringLiteral("Needs Accessibility \u2192");

    explicit KeyboardTab(Inputs inputs, QWidget *parent = nullptr);
    ~KeyboardTab() override;

    /// What the view shows, for tests.
    QString currentLayoutText() const;
    /// The listed layouts' names, the current one first marked with "✓ ".
    QStringList listedLayouts() const;
    /// The mark of the listed layout at `index` easing in or out (null past the list).
    QVariantAnimation *layoutMotion(int index) const;
    QAbstractButton *switchButton() const { return m_switch; }
    HotkeyRecorderView *recorder() const { return m_recorder; }
    /// Buttons and switches of the auto-switch section by object name
    /// ("autoSwitch", "typoFix", "inputMonitoringLink", "accessibilityLink"); null when not shown.
    QAbstractButton *control(const QString &name) const;

    /// What flipping the switches does.
    void setAutoSwitchOn(bool on);
    void setTypoFixOn(bool on);
    /// What appearing does: refresh the layouts, read the grants and the switch.
    void appeared();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildLayouts();
    void rebuildAutoSwitch();
    QWidget *makeAutoSwitchPart(const QString &key);

    Inputs m_inputs;
    bool m_inputMonitoringGranted = false;
    bool m_autoSwitchOn = false;
    bool m_accessibilityGranted = false;
    QWidget *m_currentName = nullptr;
    QAbstractButton *m_switch = nullptr;
    QVBoxLayout *m_layoutRows = nullptr;
    QVBoxLayout *m_autoSwitchSlot = nullptr;
    QWidget *m_autoSwitchSection = nullptr;
    std::unique_ptr<design::DSKeyedRows> m_autoSwitchRows;
    HotkeyRecorderView *m_recorder = nullptr;
    std::vector<core::Subscription> m_subscriptions;
};

} // namespace ferrick::settings
