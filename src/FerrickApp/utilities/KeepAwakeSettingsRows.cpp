/*
 * Shows the keep-awake choice, the screen switch and the battery cut-off as settings rows, and
 * writes edits back to the controller and settings. rebuild() is the path to the screen: it reads
 * the current state, has build() create the widgets on its first run, and then sets their values.
 * The timer, a show event, an assembly change and the user's own edits lead to it. Edits and
 * assembly changes are queued, so they take effect after the signal that caused them has returned.
 */
#include "FerrickApp/utilities/KeepAwakeSettingsRows.h"

#include "FerrickApp/utilities/KeepAwakeAssembly.h"
#include "FerrickAwake/KeepAwakeChoice.h"
#include "FerrickAwake/KeepAwakePresentation.h"
#include "FerrickAwake/KeepAwakeSettings.h"
#include "FerrickDesign/DSSettingsChoice.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"

#include <QTimer>
#include <QVBoxLayout>

namespace ferrick::app {

namespace {
const QString choiceTitle = QStringLiteral("Keep this computer awake");
const QString cutoffTitle = QStringLiteral("Turn off at low battery");

// Zero stands for no cut-off and reads "Never"; a value of 20 reads "20%".
QString cutoffText(int value)
{
    return value == 0 ? QStringLiteral("Never") : QString::number(value) + QLatin1Char('%');
}
} // namespace

KeepAwakeSettingsRows::KeepAwakeSettingsRows(KeepAwakeAssembly &assembly, QWidget *parent)
    : QWidget(parent)
    , m_assembly(assembly)
    , m_timeline(new QTimer(this))
{
    setObjectName(QStringLiteral("keepAwakeRows"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The remaining time stays current while the page is open.
    m_timeline->setInterval(15000);
    // The timer is set up here but starts in showEvent(), so it causes no redraws on a page that
    // hasn't been shown.
    connect(m_timeline, &QTimer::timeout, this, &KeepAwakeSettingsRows::rebuild);
    // A change from the status menu or the ticker reaches the rows after the
    // operation that made it.
    m_changes = m_assembly.changed.connect(
        [this] { QMetaObject::invokeMethod(this, &KeepAwakeSettingsRows::rebuild, Qt::QueuedConnection); });
    rebuild();
}

KeepAwakeSettingsRows::~KeepAwakeSettingsRows() = default;

void KeepAwakeSettingsRows::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Comes before rebuild(), so the closed-lid note and state line are drawn from the fresh
    // environment.
    m_assembly.controller().refreshEnvironment();
    m_timeline->start();
    rebuild();
}

void KeepAwakeSettingsRows::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stopping loses nothing: showEvent() redraws at once instead of waiting for the next timeout.
    m_timeline->stop();
}

void KeepAwakeSettingsRows::rebuild()
{
    awake::KeepAwakeController &controller = m_assembly.controller();
    awake::KeepAwakeSettings &settings = m_assembly.settings();
    const QString line = awake::KeepAwakePresentation::stateLine(controller.session(), controller.isHolding(),
                                                                 controller.lastStop(), controller.secondsRemaining());
    const std::optional<QString> note = awake::KeepAwakePresentation::closedLid(controller.closedLid());
    const awake::KeepAwakeChoice current = awake::KeepAwakeChoices::fromRequest(controller.request());
    // True on the first call alone, which the constructor makes, so the row pointers used below
    // are set from then on.
    if (!m_choiceRow)
        build(line, note, current);
    // The rows are made once and redrawn with what changed, so an open choice
    // and the keyboard focus stay where they are while the minutes count down.
    m_choiceRow->setCaption(line);
    m_choiceRow->setNote(note);
    // Always both: a choice made on the chip has already moved its selection
    // but not its text, which names the choice in force.
    m_choice->setSelection(int(current), awake::KeepAwakeChoices::label(current));
    // After the user's own click the switch already matches the stored setting and is left alone;
    // it moves when the two differ.
    if (m_screen->isOn() != settings.keepsDisplayOn())
        m_screen->setOn(settings.keepsDisplayOn());
    m_cutoff->setSelection(settings.lowBatteryCutoff(), cutoffText(settings.lowBatteryCutoff()));
}

void KeepAwakeSettingsRows::build(const QString &line, const std::optional<QString> &note, awake::KeepAwakeChoice current)
{
    awake::KeepAwakeSettings &settings = m_assembly.settings();
    auto *group = new design::DSSettingsGroup(this);
    layout()->addWidget(group);

    std::vector<std::pair<QVariant, QString>> choices;
    // The enum travels as an int inside the QVariant. rebuild() and the handler below use the same
    // conversion, so selections match by value.
    for (awake::KeepAwakeChoice choice : awake::KeepAwakeChoices::all)
        choices.emplace_back(int(choice), awake::KeepAwakeChoices::label(choice));
    m_choice = new design::DSSettingsChoice(choiceTitle, awake::KeepAwakeChoices::label(current), choices, int(current));
    m_choice->setObjectName(QStringLiteral("keepAwakeChoice"));
    // The value is converted and copied before queueing, because the reference may not outlive the
    // signal. With `this` as context, Qt drops the pending call if the page is destroyed first.
    connect(m_choice, &design::DSSettingsChoice::selectionChosen, this, [this](const QVariant &value) {
        // After the chip's signal has returned: the change redraws the rows.
        QMetaObject::invokeMethod(
            this,
            [this, choice = awake::KeepAwakeChoice(value.toInt())] {
                awake::KeepAwakeChoices::apply(choice, m_assembly.controller());
                // Redraws even if applying the choice reported no change, so the chip's selection
                // and text agree again with the choice in force.
                rebuild();
            },
            Qt::QueuedConnection);
    });
    design::DSSettingsRow::Options options;
    options.caption = line;
    options.note = note;
    m_choiceRow = new design::DSSettingsRow(choiceTitle, options, m_choice);
    group->addRow(m_choiceRow);

    m_screen = new design::DSSettingsToggleRow(
        QStringLiteral("Keep the screen on too"),
        QStringLiteral("Off lets the screen turn off while this computer stays awake."), settings.keepsDisplayOn(),
        false);
    m_screen->setObjectName(QStringLiteral("keepScreenOn"));
    connect(m_screen, &design::DSSettingsToggleRow::toggled, this, [this](bool on) {
        QMetaObject::invokeMethod(
            this,
            [this, on] {
                m_assembly.settings().setKeepsDisplayOn(on);
                rebuild();
            },
            Qt::QueuedConnection);
    });
    group->addRow(m_screen);

    // The entries are worded by cutoffText(), as is the chip's text in rebuild(), so the two read
    // the same for one value.
    std::vector<std::pair<QVariant, QString>> cutoffs;
    for (int value : awake::KeepAwakeSettings::allowedCutoffs)
        cutoffs.emplace_back(value, cutoffText(value));
    m_cutoff = new design::DSSettingsChoice(cutoffTitle, cutoffText(settings.lowBatteryCutoff()), cutoffs,
                                            settings.lowBatteryCutoff());
    m_cutoff->setObjectName(QStringLiteral("lowBatteryCutoff"));
    connect(m_cutoff, &design::DSSettingsChoice::selectionChosen, this, [this](const QVariant &value) {
        QMetaObject::invokeMethod(
            this,
            [this, value = value.toInt()] {
                // rebuild() then reads the cut-off back from the settings, so the chip shows what
                // they hold rather than what was picked.
                m_assembly.settings().setLowBatteryCutoff(value);
                rebuild();
            },
            Qt::QueuedConnection);
    });
    design::DSSettingsRow::Options cutoffOptions;
    cutoffOptions.caption = QStringLiteral("Only on battery. A computer kept awake in a bag can run flat.");
    group->addRow(new design::DSSettingsRow(cutoffTitle, cutoffOptions, m_cutoff));
}

} // namespace ferrick::app
