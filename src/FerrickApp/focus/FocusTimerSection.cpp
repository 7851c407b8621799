/*
 * Shows a pomodoro controller's state as a badge, a glowing countdown, a row of action buttons,
 * switches and work-length choices. Control runs in a loop: a press calls the controller or the
 * notifier, and their observers call refresh(), which reads the current values again and brings
 * the widgets into line. The action row is edited in place by rebuildButtons(), which relies on
 * m_buttons and m_shownActions having the same order and length. Two animations run beside this
 * loop, one fading the phase colour and one driving the glow level; both end in applyGlow().
 */
#include "FerrickApp/focus/FocusTimerSection.h"

#include "FerrickCalendar/PomodoroController.h"
#include "FerrickCalendar/PomodoroFormatter.h"
#include "FerrickCalendar/PomodoroPhaseNotifier.h"
#include "FerrickDesign/DSBadge.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKeyboardReach.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSReadingOrder.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSShadow.h"
#include "FerrickDesign/DSSwitch.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace ferrick::app {

namespace {

using calendar::PomodoroAction;
using calendar::PomodoroState;

/// The action buttons' title: 13 points, semibold, in the style's button
/// face and case, as every other button of the panel (upper case where the
/// style sets its buttons in capitals).
const design::DSFontSpec actionTitle{design::DSFontRole::Button, 13, {13, design::DSWeight::semibold}, false};

/// One action button: 13-point semibold title, 16 × 6 margins, at least 88
/// wide, on the style's `md` shape; the prominent one filled with the accent
/// over a soft shadow, the other raised with a hairline. The kit's press
/// feedback shrinks and dims it, eased into and out of the press.
class PomodoroButton final : public design::DSPressableButton
{
public:
    // The base class is constructed before m_primary is set, so the paint callback, which reads
    // m_primary through this, must not run until construction is over. The QSize() passed on is an
    // invalid size; the size comes from sizeHint().
    PomodoroButton(const QString &title, bool primary, std::function<bool()> reducesMotion, QWidget *parent)
        : design::DSPressableButton(
              [this](QPainter &painter, const QRectF &rect, const design::DesignEnvironment &env) {
                  paintFace(painter, rect, env);
              },
              QSize(), parent)
        , m_primary(primary)
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setReducesMotion(std::move(reducesMotion));
    }
    bool isPrimary() const { return m_primary; }
    /// Shows another title and prominence on the same button.
    void present(const QString &title, bool primary)
    {
        // Returning early spares a relayout and a repaint when nothing differs. When the title
        // does change, updateGeometry() is needed because sizeHint() is worked out from the text.
        if (title == text() && primary == m_primary)
            return;
        m_primary = primary;
        setText(title);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const design::DSStyledFont font = design::DSKit::font(actionTitle, design::DesignScope::environment(this));
        const QSizeF size = design::DSKit::textSize(font, text());
        // The text width is rounded up, gets 16 points on either side and is then held to the
        // minimum. A title 40.3 wide gives 41 + 32 = 73 and so 88; one 70 wide gives 102. The
        // height adds 6 above and below, so 16 becomes 28.
        return {std::max(88, static_cast<int>(std::ceil(size.width())) + 32), static_cast<int>(std::ceil(size.height())) + 12};
    }

private:
    void paintFace(QPainter &painter, const QRectF &rect, const design::DesignEnvironment &env) const
    {
        design::DSRoundedRectangle(design::DSRadiusRole::Md)
            .fill(m_primary ? env.accentColor(design::DSAccentRole::Fill) : env.themeColor(design::DSColor::elevated))
            .strokeBorder(m_primary ? QColor(Qt::transparent) : env.themeColor(design::DSColor::border), 1)
            .draw(painter, rect, env.styleTokens());
        const design::DSStyledFont font = design::DSKit::font(actionTitle, env);
        design::DSKit::drawText(painter, rect, font, text(),
                                m_primary ? env.accentColor(design::DSAccentRole::On)
                                          : env.themeColor(design::DSColor::text),
                                Qt::AlignCenter);
    }

    bool m_primary;
};

/// One work-length choice ("25m"): 10-point text, semibold in the accent's
/// text colour when selected, muted otherwise.
class DurationChoice final : public QAbstractButton
{
public:
    DurationChoice(int minutes, QWidget *parent)
        : QAbstractButton(parent)
        , m_minutes(minutes)
    {
        setText(QStringLiteral("%1m").arg(minutes));
        setAccessibleName(QStringLiteral("%1 minute session").arg(minutes));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        design::DSKeyboardReach::makeReachable(this);
        // Announced here by hand because setSelected(false) on a new choice returns early:
        // m_selected already starts as false.
        design::DSKit::setAccessibleSelected(this, false);
    }
    int minutes() const { return m_minutes; }
    bool isSelected() const { return m_selected; }
    /// The current length: drawn emphasised and announced as selected. Not a
    /// toggle: a press always chooses the length.
    void setSelected(bool selected)
    {
        if (selected == m_selected)
            return;
        m_selected = selected;
        design::DSKit::setAccessibleSelected(this, selected);
        update();
    }

    QSize sizeHint() const override
    {
        // Measured in the semibold weight whether or not the choice is selected, so the hint stays
        // the same when the selection moves and the row does not shift sideways. paintEvent()
        // picks the weight actually drawn.
        const design::DSStyledFont font = design::DSKit::font(design::DSFont::text(10, 600), design::DesignScope::environment(this));
        const QSizeF size = design::DSKit::textSize(font, text());
        return {static_cast<int>(std::ceil(size.width())) + 6, static_cast<int>(std::ceil(size.height())) + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        QPainter painter(this);
        const design::DSStyledFont font =
            design::DSKit::font(design::DSFont::text(10, m_selected ? 600 : 400), env);
        design::DSKit::drawText(painter, rect(), font, text(),
                                m_selected ? env.accentColor(design::DSAccentRole::Text)
                                            : env.themeColor(design::DSColor::textMuted),
                                Qt::AlignCenter);
        // The face is clear: the ring lies on the page.
        if (design::DSKit::showsFocusRing(this))
            design::DSKit::paintFocusRing(
                painter, design::dsClipPath(QRectF(rect()), env.styleTokens(), design::DSRadiusRole::Sm), env);
    }

private:
    int m_minutes;
    bool m_selected = false;
};

} // namespace

// The controller must not be null, as it is used without a check here and in the methods below.
// The notifier may be null. The closing refresh() needs the widgets and both animations to exist,
// so anything it touches has to be created above it.
FocusTimerSection::FocusTimerSection(std::shared_ptr<calendar::PomodoroController> controller,
                                     std::shared_ptr<calendar::PomodoroPhaseNotifier> notifier, QWidget *parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
    , m_notifier(std::move(notifier))
{
    setObjectName(QStringLiteral("focusTimerSection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_badge = new design::DSBadge(QString(), {}, this);
    layout->addWidget(m_badge, 0, Qt::AlignHCenter);

    m_countdown = new design::DSLabel(this);
    m_countdown->setObjectName(QStringLiteral("focusTimerCountdown"));
    m_countdown->setAlignment(Qt::AlignCenter);
    m_glow = new QGraphicsDropShadowEffect(m_countdown);
    // With no offset the shadow lies evenly around the digits and reads as a glow instead of a
    // drop shadow. Its colour and radius are set in applyGlow().
    m_glow->setOffset(0, 0);
    m_countdown->setGraphicsEffect(m_glow);
    layout->addWidget(m_countdown);

    // The buttons are the section's own children, so the prominent one's
    // shadow spreads into the space around the row instead of being cut at it.
    m_buttonLayout = new QHBoxLayout;
    m_buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonLayout->setSpacing(10);
    // One stretch before and one after the buttons keep the row centred. rebuildButtons() inserts
    // between them, so the first button has layout index 1; another item added to this row would
    // upset that count.
    m_buttonLayout->addStretch();
    m_buttonLayout->addStretch();
    layout->addLayout(m_buttonLayout);

    m_stopAfterBreak = new design::DSSwitch(QStringLiteral("Stop after break"), true, this);
    m_stopAfterBreak->setAccessibleName(QStringLiteral("Stop after break"));
    m_stopAfterBreak->setLabelLook(switchLabelFont, design::DSColor::textSecondary);
    connect(m_stopAfterBreak, &QAbstractButton::clicked, this, [this](bool on) { m_controller->setStopAfterRest(on); });
    layout->addWidget(m_stopAfterBreak);

    // Without a notifier, m_notifyBlock, m_notify and m_deniedLine are not created. Code that
    // touches them has to check m_notifier first, as refresh() and describe() do.
    if (m_notifier) {
        m_notifyBlock = new QWidget(this);
        auto *block = new QVBoxLayout(m_notifyBlock);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(6);
        m_notify = new design::DSSwitch(QStringLiteral("Notify when a phase ends"), true, m_notifyBlock);
        m_notify->setAccessibleName(QStringLiteral("Notify when a phase ends"));
        m_notify->setLabelLook(switchLabelFont, design::DSColor::textSecondary);
        // By the time clicked arrives the switch has already flipped, and the argument holds the
        // wanted value. It is first put back to the stored preference, then the request is made;
        // if the preference changes, its observer calls refresh(), which draws the new position.
        // setChecked() does not send clicked, so this handler does not call itself.
        connect(m_notify, &QAbstractButton::clicked, this, [this](bool on) {
            // The switch follows the preference: a refused request that changes
            // nothing there must not leave it drawn on.
            m_notify->setChecked(m_notifier->preference().isEnabled());
            m_notifier->setEnabled(on);
        });
        block->addWidget(m_notify);
        m_deniedLine = new QLabel(m_notifyBlock);
        m_deniedLine->setWordWrap(true);
        block->addWidget(m_deniedLine);
        layout->addWidget(m_notifyBlock);
        auto &preference = m_notifier->preference();
        // The callbacks capture this, while the notifier and the controller are shared and may
        // live longer than the section. What the observe calls return is therefore kept in
        // m_watches for the section's lifetime.
        m_watches.push_back(preference.observeIsEnabled([this](const bool &) { refresh(); }));
        m_watches.push_back(preference.observeDeniedBySystem([this](const bool &) { refresh(); }));
        m_watches.push_back(preference.observeNoService([this](const bool &) { refresh(); }));
    }

    m_durationRow = new QWidget(this);
    auto *durations = new QHBoxLayout(m_durationRow);
    durations->setContentsMargins(0, 0, 0, 0);
    durations->setSpacing(6);
    durations->addStretch();
    for (int minutes : durationChoices) {
        auto *choice = new DurationChoice(minutes, m_durationRow);
        choice->setObjectName(QStringLiteral("focusDuration%1").arg(minutes));
        // Minutes become seconds here, so 25 is sent as 1500.0. The pressed choice is not marked
        // at this point: refresh() selects it from the controller's work duration, which keeps the
        // row in step with the controller when a change is not taken.
        connect(choice, &QAbstractButton::clicked, this, [this, minutes] { m_controller->setDuration(minutes * 60.0); });
        durations->addWidget(choice);
        m_durationButtons.push_back(choice);
    }
    durations->addStretch();
    layout->addWidget(m_durationRow);

    m_tintFade = new QVariantAnimation(this);
    m_tintFade->setObjectName(QStringLiteral("phaseTintFade"));
    m_tintFade->setDuration(tintFadeMs);
    m_tintFade->setEasingCurve(QEasingCurve::OutCubic);
    // The animated value is a blend position from 0 to 1, not a colour. shownTint() turns it into
    // a colour using m_tintFrom and m_tintTo, so the same animation serves every pair of colours.
    m_tintFade->setStartValue(0.0);
    m_tintFade->setEndValue(1.0);
    connect(m_tintFade, &QVariantAnimation::valueChanged, this, [this] { applyTint(); });

    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_pulseLevel = value.toDouble();
        applyGlow();
    });

    m_watches.push_back(m_controller->observeState([this](const PomodoroState &) { refresh(); }));
    m_watches.push_back(m_controller->observeRemaining([this](const double &) { refresh(); }));
    // Taken before the first refresh() so that a timer already running does not count as a change
    // there. The pulse for such a timer is started by showEvent() instead.
    m_wasRunning = m_controller->isRunning();
    refresh();
}

FocusTimerSection::~FocusTimerSection() = default;

void FocusTimerSection::setReducesMotion(std::function<bool()> reducesMotion)
{
    // Kept as well as passed on: the constructor has already built the first buttons through
    // refresh(), while those made later by rebuildButtons() receive the stored function when they
    // are created.
    m_reducesMotion = std::move(reducesMotion);
    for (const auto &button : m_buttons)
        static_cast<PomodoroButton *>(button.data())->setReducesMotion(m_reducesMotion);
}

QString FocusTimerSection::phaseName() const
{
    const PomodoroState &state = m_controller->state();
    // The segment is named only while the timer runs. A paused session reads "Paused" whether work
    // or a break was interrupted, and a phase that matches none of the tests below ends as
    // "Stopped".
    if (state.isRunning()) {
        switch (state.segment()) {
        case PomodoroState::Segment::work:
            return QStringLiteral("Focus");
        case PomodoroState::Segment::shortRest:
            return QStringLiteral("Break");
        case PomodoroState::Segment::longRest:
            return QStringLiteral("Long break");
        }
    }
    if (state.isPaused())
        return QStringLiteral("Paused");
    if (std::holds_alternative<PomodoroState::Idle>(state.phase()))
        return QStringLiteral("Ready");
    if (std::holds_alternative<PomodoroState::Completed>(state.phase()))
        return QStringLiteral("Done");
    return QStringLiteral("Stopped");
}

QColor FocusTimerSection::phaseTint() const
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const PomodoroState &state = m_controller->state();
    // Running gives the same colour for work and for both kinds of break, so moving from one
    // running segment to the next changes the badge's text but starts no fade.
    if (state.isRunning())
        return env.themeColor(design::DSColor::success);
    if (state.isPaused())
        return env.themeColor(design::DSColor::warning);
    if (std::holds_alternative<PomodoroState::Completed>(state.phase()))
        return env.accentColor(design::DSAccentRole::Soft);
    return env.accentColor(design::DSAccentRole::Mark);
}

QColor FocusTimerSection::shownTint() const
{
    // Outside a running fade the animation's value is ignored and the target colour counts. This
    // also covers a fade that was just stopped partway, which would otherwise leave a mixed colour
    // standing.
    if (m_tintFade->state() != QAbstractAnimation::Running)
        return m_tintTo;
    return design::DSKit::blend(m_tintFrom, m_tintTo, m_tintFade->currentValue().toDouble());
}

void FocusTimerSection::followTint()
{
    const QColor target = phaseTint();
    // refresh() comes through here whenever the remaining time changes, so an unchanged target
    // must leave a running fade alone instead of starting it again. An invalid m_tintTo means that
    // no colour has been set yet.
    if (target == m_tintTo && m_tintTo.isValid())
        return;
    // A change of phase colour fades over 0.3 s while the section is on
    // screen; the first colour, and one set while hidden, shows at once.
    const bool fade = m_tintTo.isValid() && isVisible();
    // The colour on screen has to be read before m_tintTo is overwritten and before the fade is
    // stopped. A fade interrupted halfway then goes on from the mixed colour it had reached; in
    // another order the colour would jump.
    m_tintFrom = fade ? shownTint() : target;
    m_tintTo = target;
    // Calling start() on a running animation does nothing in Qt, so it is stopped first to begin
    // again from 0.
    m_tintFade->stop();
    if (fade)
        m_tintFade->start();
    // Needed for the case without a fade, where no valueChanged arrives to apply the new colour.
    applyTint();
}

void FocusTimerSection::applyTint()
{
    m_badge->setTint(design::DSTint::color(shownTint()));
    applyGlow();
}

void FocusTimerSection::applyGlow()
{
    // The glow swells while pulsing and rests otherwise.
    const double level = m_controller->isRunning() ? m_pulseLevel : 0;
    QColor tint = shownTint();
    // Opacity and blur radius move together along the level: 0 gives the resting values, 1 the
    // pulsed ones, and 0.5 the midpoint of both. The tint's own alpha is replaced, not multiplied.
    tint.setAlphaF(static_cast<float>(restingGlowOpacity + (pulsedGlowOpacity - restingGlowOpacity) * level));
    m_glow->setColor(tint);
    m_glow->setBlurRadius(restingGlowRadius + (pulsedGlowRadius - restingGlowRadius) * level);
}

void FocusTimerSection::startOrStopPulse(bool on)
{
    m_pulsing = on;
    m_pulse->stop();
    if (on) {
        // Up in 1.3 s and back in 1.3 s, eased in and out, for as long as it runs.
        m_pulse->setDuration(2 * pulseMs);
        m_pulse->setLoopCount(-1);
        QEasingCurve upAndBack;
        // The curve folds one pass into a rise and a fall: t = 0.25 gives 0.5, t = 0.5 gives 1, t
        // = 0.75 gives 0.5 again and t = 1 gives 0. As it ends where it began, the endless loop
        // has no jump. Qt takes a plain function pointer here, so the lambda cannot capture
        // anything and makes its own easing curve.
        upAndBack.setCustomType([](qreal t) {
            const QEasingCurve ease(QEasingCurve::InOutSine);
            return t < 0.5 ? ease.valueForProgress(t * 2) : ease.valueForProgress((1 - t) * 2);
        });
        m_pulse->setEasingCurve(upAndBack);
        // Both ends are set again because the other branch leaves its own start and end values on
        // this same animation.
        m_pulse->setStartValue(0.0);
        m_pulse->setEndValue(1.0);
    } else {
        m_pulse->setDuration(settleMs);
        m_pulse->setLoopCount(1);
        m_pulse->setEasingCurve(QEasingCurve::OutCubic);
        m_pulse->setStartValue(m_pulseLevel);
        m_pulse->setEndValue(0.0);
    }
    m_pulse->start();
}

namespace {

/// Start, Pause and Resume take turns on one button; Reset and Skip have their own.
int family(PomodoroAction action)
{
    switch (action) {
    case PomodoroAction::start:
    case PomodoroAction::pause:
    case PomodoroAction::resume:
        return 0;
    case PomodoroAction::reset:
        return 1;
    case PomodoroAction::skip:
        return 2;
    }
    return 0;
}

} // namespace

// Returns, for each wanted action, the index of the shown button that is to take it, or -1 where a
// new button must be made. No index appears twice, and shown indexes missing from the result are
// the buttons to remove. Pass -1 as kept when no button needs protecting. For shown {start},
// wanted {pause, reset, skip} and kept 0, pause takes button 0 and the result is {0, -1, -1}.
std::vector<int> FocusTimerSection::matchButtons(const std::vector<PomodoroAction> &shown,
                                                 const std::vector<PomodoroAction> &wanted, int kept)
{
    std::vector<int> from(wanted.size(), -1);
    std::vector<bool> used(shown.size(), false);
    // The button of the same action, or of its turn-taking partner, stays.
    for (size_t i = 0; i < wanted.size(); ++i)
        for (size_t j = 0; j < shown.size(); ++j)
            if (!used[j] && family(shown[j]) == family(wanted[i])) {
                from[i] = int(j);
                used[j] = true;
                break;
            }
    // The button just pressed (or holding the focus) is never the one that
    // goes: it takes the action nearest its place, from whichever button had it.
    if (kept >= 0 && size_t(kept) < shown.size() && !used[size_t(kept)] && !wanted.empty()) {
        int best = -1;
        for (size_t i = 0; i < wanted.size(); ++i) {
            // The 1000 makes an action without a button win over one that has one, however near,
            // as long as rows stay far shorter than that. With shown {pause, reset, skip}, wanted
            // {start, reset} and kept 2, the first pass gives {0, 1}; the distances are then 1002
            // and 1001, so reset moves to button 2 and the result is {0, 2}. On a tie the earlier
            // action wins.
            const auto distance = [&](size_t at) { return std::abs(int(at) - kept) + (from[at] >= 0 ? 1000 : 0); };
            if (best < 0 || distance(i) < distance(size_t(best)))
                best = int(i);
        }
        // The button that loses its action is marked free. That happens when every wanted action
        // already had a button, so the loop below finds no taker for it and the caller removes it.
        if (from[size_t(best)] >= 0)
            used[size_t(from[size_t(best)])] = false;
        from[size_t(best)] = kept;
        used[size_t(kept)] = true;
    }
    // Buttons left over show the actions left over, in order; the rest go.
    size_t next = 0;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (from[i] >= 0)
            continue;
        // The search position moves forward only, so leftover buttons are handed out from left to
        // right. With shown {reset}, wanted {start} and kept -1, the reset button is turned into
        // the start button.
        while (next < shown.size() && used[next])
            ++next;
        if (next < shown.size()) {
            from[i] = int(next);
            used[next] = true;
        }
    }
    return from;
}

void FocusTimerSection::rebuildButtons()
{
    const PomodoroState &state = m_controller->state();
    std::vector<std::pair<PomodoroAction, bool>> actions;
    for (PomodoroAction action : calendar::PomodoroActions::available(state))
        actions.emplace_back(action, calendar::PomodoroActions::isPrimary(action, state));
    // Most calls end here, since the remaining time changes far more often than the set of
    // actions. The comparison includes the prominent flag, so a button that merely gains or loses
    // prominence still gets through.
    if (actions == m_shownActions)
        return;

    // The buttons change in place: the one a person pressed, or that holds
    // the keyboard focus, is the same widget after its action, so the focus
    // and a screen reader's place stay on it. A button is made or removed
    // only when the row holds more or fewer actions.
    QWidget *focus = QApplication::focusWidget();
    // A pressed button takes precedence over the focused one, wherever the two stand in the row;
    // the focus counts when no press is being handled. The focus widget is noted before any button
    // is hidden, because hiding its holder moves the focus.
    int kept = -1;
    for (size_t j = 0; j < m_buttons.size(); ++j)
        if (m_buttons[j] == m_pressed || (kept < 0 && m_buttons[j] == focus))
            kept = int(j);
    std::vector<PomodoroAction> shown;
    for (const auto &[action, primary] : m_shownActions)
        shown.push_back(action);
    std::vector<PomodoroAction> wanted;
    for (const auto &[action, primary] : actions)
        wanted.push_back(action);
    // The indexes returned refer to m_shownActions and apply equally to m_buttons, as the two
    // lists run in parallel until both are replaced further down.
    const std::vector<int> from = matchButtons(shown, wanted, kept);

    std::vector<QPointer<QAbstractButton>> buttons;
    std::vector<bool> stays(m_buttons.size(), false);
    for (size_t i = 0; i < actions.size(); ++i) {
        const auto &[action, primary] = actions[i];
        QAbstractButton *button = nullptr;
        if (from[i] >= 0) {
            button = m_buttons[size_t(from[i])];
            stays[size_t(from[i])] = true;
        } else {
            auto *made = new PomodoroButton(QString(), primary, m_reducesMotion, this);
            // The handler passes the button, not its action, because the same button shows
            // different actions over time. press() looks up the current one at the moment of the
            // click.
            connect(made, &QAbstractButton::clicked, this, [this, made] { press(made); });
            button = made;
        }
        static_cast<PomodoroButton *>(button)->present(calendar::PomodoroActions::title(action), primary);
        button->setObjectName(QStringLiteral("focusAction") + calendar::PomodoroActions::title(action));
        buttons.emplace_back(button);
    }
    // A button that goes while holding the focus hands it to the one now in its place.
    int focusGone = -1;
    for (size_t j = 0; j < m_buttons.size(); ++j) {
        if (stays[j] || !m_buttons[j])
            continue;
        if (m_buttons[j] == focus)
            focusGone = int(j);
        m_buttonLayout->removeWidget(m_buttons[j]);
        // Deletion waits for the event loop, so the button is hidden now to keep it from staying
        // on screen over the new row.
        m_buttons[j]->hide();
        // It may be the sender of the click being handled.
        m_buttons[j]->deleteLater();
    }
    // Replaced together, so that press() finds the action of a button under the button's own
    // index.
    m_buttons = std::move(buttons);
    m_shownActions = actions;
    // Between the two stretches, in the actions' order.
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttonLayout->indexOf(m_buttons[i]) != int(i) + 1) {
            m_buttonLayout->removeWidget(m_buttons[i]);
            m_buttonLayout->insertWidget(int(i) + 1, m_buttons[i]);
        }
        m_buttons[i]->show();
    }
    // The old index is capped to the new row: if button 2 held the focus and two buttons remain,
    // button 1 receives it. This arises when the press was on another button, which was then the
    // one kept.
    if (focusGone >= 0 && !m_buttons.empty())
        m_buttons[std::min(size_t(focusGone), m_buttons.size() - 1)]->setFocus(Qt::OtherFocusReason);
    applyButtonShadows();
    design::DSReadingOrder::chainLayout(this);
}

void FocusTimerSection::setPartShown(QWidget *part, bool shown)
{
    // isHidden() tells whether the part itself was hidden, whereas isVisible() would also be false
    // while the whole section is off screen and would make this test wrong there.
    if (shown == !part->isHidden())
        return;
    QWidget *focus = QApplication::focusWidget();
    if (!shown && focus && (focus == part || part->isAncestorOf(focus))) {
        // The focus goes to the control before it in the section (else the
        // one after), not out of the page.
        const QList<QWidget *> stops = design::DSReadingOrder::layoutStops(this);
        // When the focused widget is not among the stops this is -1; neither loop below then runs,
        // and no heir is chosen. The part is still showing at this point, so usable() has to rule
        // out the part and its children explicitly.
        const qsizetype at = stops.indexOf(focus);
        QWidget *heir = nullptr;
        const auto usable = [&](QWidget *w) {
            return w != part && !part->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(this);
        };
        for (qsizetype i = at - 1; i >= 0 && !heir; --i)
            if (usable(stops[i]))
                heir = stops[i];
        for (qsizetype i = at + 1; i < stops.size() && !heir && at >= 0; ++i)
            if (usable(stops[i]))
                heir = stops[i];
        if (heir)
            heir->setFocus(focus->property("dsKeyboardFocus").toBool() ? Qt::OtherFocusReason : Qt::MouseFocusReason);
    }
    // Comes last, because hiding a part that still holds the focus would let Qt choose the next
    // holder itself.
    part->setVisible(shown);
}

void FocusTimerSection::press(QAbstractButton *button)
{
    const auto at = std::find(m_buttons.begin(), m_buttons.end(), button);
    // A removed button lives on until its deferred deletion. A click from it finds no entry here
    // and is dropped.
    if (at == m_buttons.end())
        return;
    // The action is copied out before perform(), since a state change may lead through the
    // observer to rebuildButtons(), which replaces m_shownActions. m_pressed is set around the
    // call so that such a rebuild keeps this button in the row.
    const PomodoroAction action = m_shownActions[size_t(at - m_buttons.begin())].first;
    m_pressed = button;
    m_controller->perform(action);
    m_pressed = nullptr;
}

QList<QWidget *> FocusTimerSection::actionButtons() const
{
    QList<QWidget *> out;
    for (const auto &button : m_buttons)
        out.append(button);
    return out;
}

// Run again after a rebuild because a button can lose its prominence while staying the same
// widget; setting a null effect removes the shadow it had. Held pointers that have become null are
// skipped.
void FocusTimerSection::applyButtonShadows()
{
    for (const auto &held : m_buttons)
        if (auto *button = static_cast<PomodoroButton *>(held.data())) {
            // The secondary buttons' shadow is fully transparent: none is drawn.
            if (button->isPrimary())
                design::DSShadow::apply(button, primaryShadow);
            else
                button->setGraphicsEffect(nullptr);
        }
}

void FocusTimerSection::refresh()
{
    const PomodoroState &state = m_controller->state();
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    m_badge->setText(phaseName());

    const QString clock = calendar::PomodoroFormatter::pill(m_controller->remaining(), state.segment());
    design::applyLabelLook(m_countdown, design::DSFont::text(28, 600).monospacedDigit(), design::DSColor::text, env);
    design::setLabelText(m_countdown, clock);
    m_countdown->setAccessibleName(phaseName() + QStringLiteral(" — ") + clock + QStringLiteral(" remaining"));
    followTint();

    rebuildButtons();

    // The switch can hold the keyboard focus, so it is hidden through setPartShown(), which passes
    // the focus on first. Its checked state is updated only when there is a cycle to read it from.
    setPartShown(m_stopAfterBreak, state.cycle().has_value());
    // The switches act on clicked, which setChecked does not send; their own
    // drawing follows toggled, so their signals stay unblocked.
    if (state.cycle())
        m_stopAfterBreak->setChecked(state.cycle()->stopAfterRest);

    if (m_notifier) {
        // The line names why nothing shows: the desktop's refusal, or no
        // notification service at all (which refuses nothing: the switch
        // stays as the person set it).
        const calendar::PomodoroPhaseNotificationPreference &preference = m_notifier->preference();
        m_notify->setChecked(preference.isEnabled());
        design::applyLabelLook(m_deniedLine, design::DSFont::text(10, 400), design::DSColor::danger, env);
        // A refusal by the system is named first when both conditions hold. When neither does, the
        // old text stays in the label but the label is hidden, and describe() then reports an
        // empty warning.
        if (preference.deniedBySystem())
            design::setLabelText(m_deniedLine, deniedText);
        else if (preference.noService())
            design::setLabelText(m_deniedLine, noServiceText);
        m_deniedLine->setVisible(preference.deniedBySystem() || preference.noService());
    }

    setPartShown(m_durationRow, m_controller->canChangeDuration());
    // Part minutes are cut off: 1500 s and 1530 s both give 25 and select the 25-minute choice. A
    // length that matches no choice leaves the whole row unselected.
    const auto currentMinutes = static_cast<int>(std::trunc(state.workDuration() / 60));
    for (QWidget *widget : m_durationButtons) {
        auto *choice = static_cast<DurationChoice *>(widget);
        choice->setSelected(choice->minutes() == currentMinutes);
    }

    const bool running = m_controller->isRunning();
    // Acts on the change alone. Restarting the pulse whenever the remaining time changes would
    // throw it back to its beginning each time.
    if (running != m_wasRunning) {
        m_wasRunning = running;
        startOrStopPulse(running);
    }
}

void FocusTimerSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startOrStopPulse(m_controller->isRunning());
    if (m_notifier)
        m_notifier->refresh();
}

bool FocusTimerSection::event(QEvent *event)
{
    if (design::DSKit::isEnvironmentChange(event)) {
        refresh();
        // The explicit call is needed because refresh() reaches the shadows only through a changed
        // action row, and a change of environment usually leaves the actions as they were.
        applyButtonShadows();
    }
    return QWidget::event(event);
}

// Read from the widgets and the stored row, not from the controller, so the result tells what the
// section presents. isHidden() keeps the answers valid while the section is off screen. The
// notification entries are absent without a notifier, and selectedDuration is empty when no choice
// matches.
QJsonObject FocusTimerSection::describe() const
{
    QJsonArray buttons;
    for (const auto &[action, primary] : m_shownActions)
        buttons.append(QJsonObject{{QStringLiteral("title"), calendar::PomodoroActions::title(action)},
                                   {QStringLiteral("primary"), primary}});
    QString selected;
    for (QWidget *widget : m_durationButtons)
        if (static_cast<DurationChoice *>(widget)->isSelected())
            selected = static_cast<DurationChoice *>(widget)->text();
    QJsonObject out{
        {QStringLiteral("badge"), m_badge->text()},
        {QStringLiteral("countdown"), design::labelSourceText(m_countdown)},
        {QStringLiteral("spoken"), m_countdown->accessibleName()},
        {QStringLiteral("buttons"), buttons},
        {QStringLiteral("stopAfterBreakShown"), !m_stopAfterBreak->isHidden()},
        {QStringLiteral("durationRowShown"), !m_durationRow->isHidden()},
        {QStringLiteral("selectedDuration"), selected},
        {QStringLiteral("pulsing"), m_pulsing},
    };
    if (m_notifier) {
        out.insert(QStringLiteral("notifyOn"), m_notify->isChecked());
        out.insert(QStringLiteral("deniedLineShown"), !m_deniedLine->isHidden());
        out.insert(QStringLiteral("warning"), m_deniedLine->isHidden() ? QString() : design::labelSourceText(m_deniedLine));
    }
    return out;
}

} // namespace ferrick::app
