#pragma once

#include "FerrickCalendar/PomodoroAction.h"
#include "FerrickCoreTypes/Signal.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSShadowStyle.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QGraphicsDropShadowEffect;
class QHBoxLayout;
class QLabel;
class QVariantAnimation;

namespace ferrick::calendar {
class PomodoroController;
class PomodoroPhaseNotifier;
} // namespace ferrick::calendar
namespace ferrick::design {
class DSBadge;
class DSSwitch;
} // namespace ferrick::design

namespace ferrick::app {

/// The focus timer's part of the Focus tab: the phase badge, the countdown
/// with a glow that pulses while a segment runs, the buttons the state
/// offers, "Stop after break", "Notify when a phase ends" (with the line that
/// says notifications are off), and the work lengths while the length may
/// change. It keeps no timer state: it shows the controller's and the
/// notifier's values and follows their changes. Main thread.
class FocusTimerSection final : public QWidget
{
    Q_OBJECT
public:
    /// The countdown glow: opacity and radius, at rest and at the top of a pulse.
    static constexpr double restingGlowOpacity = 0.28;
    static constexpr double restingGlowRadius = 10;
    static constexpr double pulsedGlowOpacity = 0.6;
    static constexpr double pulsedGlowRadius = 22;
    static constexpr int pulseMs = 1300;
    static constexpr int settleMs = 300;
    /// A change of phase colour (badge and glow) fades over this long, easing out.
    static constexpr int tintFadeMs = 300;
    /// The line under the notification switch, in the words of the AI limits
    /// page: the desktop refused, or no notification service answers.
    static inline const QString deniedText =
        QStringLiteral("Notifications are turned off for Ondrel in the desktop's settings.");
    static inline const QString noServiceText = QStringLiteral("No notification service is running.");
    /// The prominent button's shadow; the others have none.
    static inline const design::DSShadowStyle primaryShadow = design::DSShadowStyle::withDarkOpacity(0.3, 8, 2);
    /// The switches' labels: 10-point regular in the secondary text colour.
    static inline const design::DSFontSpec switchLabelFont = design::DSFont::text(10, design::DSWeight::regular);
    static constexpr int durationChoices[] = {15, 25, 45, 60};

    /// `notifier` may be null: no notification block.
    FocusTimerSection(std::shared_ptr<calendar::PomodoroController> controller,
                      std::shared_ptr<calendar::PomodoroPhaseNotifier> notifier, QWidget *parent = nullptr);
    ~FocusTimerSection() override;

    /// "Focus", "Break", "Long break", "Paused", "Ready", "Done", "Stopped".
    QString phaseName() const;
    /// The phase colour as drawn now (mid-fade after a change).
    QColor shownTint() const;
    QVariantAnimation *tintFade() const { return m_tintFade; }
    /// Under reduce motion the buttons' press look switches at once.
    void setReducesMotion(std::function<bool()> reducesMotion);
    /// What a person sees, for tests and the test channel: texts, buttons
    /// (title, primary), switches, the selected length, the warning line.
    QJsonObject describe() const;
    /// The action buttons, left to right.
    QList<QWidget *> actionButtons() const;
    /// Which shown button each wanted action goes on (-1: a new button):
    /// the same action's, or its partner's (Start, Pause and Resume take
    /// turns), stays; the button at `kept` (just pressed, or focused; -1 for
    /// none) always stays, on the action nearest its place; other buttons left
    /// over take the actions left over in order. Pure.
    static std::vector<int> matchButtons(const std::vector<calendar::PomodoroAction> &shown,
                                         const std::vector<calendar::PomodoroAction> &wanted, int kept);

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void refresh();
    void rebuildButtons();
    void press(QAbstractButton *button);
    /// Shows or hides a part; a part that goes while holding the focus hands
    /// it to its neighbour in the section.
    void setPartShown(QWidget *part, bool shown);
    void applyButtonShadows();
    void followTint();
    void applyTint();
    void startOrStopPulse(bool on);
    void applyGlow();
    QColor phaseTint() const;

    std::shared_ptr<calendar::PomodoroController> m_controller;
    std::shared_ptr<calendar::PomodoroPhaseNotifier> m_notifier;
    std::vector<core::Subscription> m_watches;
    design::DSBadge *m_badge = nullptr;
    QLabel *m_countdown = nullptr;
    QGraphicsDropShadowEffect *m_glow = nullptr;
    QVariantAnimation *m_pulse = nullptr;
    QVariantAnimation *m_tintFade = nullptr;
    QColor m_tintFrom;
    QColor m_tintTo;
    double m_pulseLevel = 0;
    bool m_pulsing = false;
    bool m_wasRunning = false;
    QHBoxLayout *m_buttonLayout = nullptr;
    std::vector<std::pair<calendar::PomodoroAction, bool>> m_shownActions;
    /// The buttons of `m_shownActions`, in order.
    std::vector<QPointer<QAbstractButton>> m_buttons;
    /// The button whose click is being handled.
    QPointer<QAbstractButton> m_pressed;
    design::DSSwitch *m_stopAfterBreak = nullptr;
    QWidget *m_notifyBlock = nullptr;
    design::DSSwitch *m_notify = nullptr;
    QLabel *m_deniedLine = nullptr;
    QWidget *m_durationRow = nullptr;
    std::vector<QWidget *> m_durationButtons;
    std::function<bool()> m_reducesMotion;
};

} // namespace ferrick::app
