/*
 * Builds a settings page whose rows makeRow creates by title and rebuild then updates in place, so
 * the two must agree on titles and control types. refresh loads the settings file, the status line
 * reading and the stored switches into members and calls rebuild to show them; the button and
 * switch handlers change the same members and ask for an update through scheduleRebuild where the
 * rows need one. Notification answers come through callbacks that hold a weak pointer to m_alive,
 * which tells them whether the section still exists. refresh ends by rewriting the hook script
 * with the status line command it has just read.
 */
#include "FerrickLimits/AILimitsSettingsSection.h"

#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickLimits/ClaudeStatuslineOnboarding.h"
#include "FerrickLimits/ClaudeStatuslineReader.h"
#include "FerrickLimits/LimitsController.h"
#include "FerrickLimits/LimitsRoots.h"
#include "FerrickLimits/LimitsThresholdAlerts.h"
#include "Platform/DefaultsStore.h"

#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace ferrick::limits {

namespace {

// A file that was read but gave no usable window gets the second text; a file that is missing or
// could not be read falls through to the third.
QString statusCaption(const ClaudeStatuslineState &state)
{
    if (std::holds_alternative<LimitsAvailable<ClaudeStatuslineSnapshot>>(state))
        return QStringLiteral("Connected.");
    if (std::holds_alternative<LimitsNoRateLimits>(state))
        return QStringLiteral("This account doesn't report a limit (usual for API keys), so tokens used are shown "
                              "instead.");
    return QStringLiteral("Not connected yet. After you connect, send any message in Claude Code.");
}

design::DSBorderedButton *smallButton(const QString &title)
{
    auto *button = new design::DSBorderedButton(title);
    button->setAccessibleName(title);
    return button;
}

} // namespace

AILimitsSettingsSection::AILimitsSettingsSection(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *group = new design::DSSettingsGroup(this);
    layout->addWidget(group);
    // The factory makes a row when m_rows needs one for a title. It must be in place before
    // refresh, whose rebuild looks rows up straight away.
    m_rows = std::make_unique<design::DSKeyedRows>(group, [this](const QString &title) { return makeRow(title); });
    refresh();
}

AILimitsSettingsSection::~AILimitsSettingsSection()
{
    *m_alive = false;
}

QString AILimitsSettingsSection::requestText(const QString &statuslineFile)
{
    return QStringLiteral("Add a status line that also appends the JSON payload to \"") + statuslineFile
        + QStringLiteral("\", and keep my current status line output unchanged.");
}

void AILimitsSettingsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show event comes from the window system, for example when a minimised window
    // is restored. Those are skipped, so the files are read and the script rewritten when the
    // application itself shows the page.
    if (!event->spontaneous())
        refresh();
}

void AILimitsSettingsSection::refresh()
{
    const QString statuslineFile = LimitsRoots::statuslineFile(m_inputs.dataDirectory);
    const QString script = LimitsRoots::statuslineHookScript(m_inputs.dataDirectory);
    // Read before the script is written below, because the script forwards to this command. Once
    // the snippet is installed this may be the hook itself, which installWrapperScript detects.
    m_existingCommand = ClaudeStatuslineOnboarding::currentStatusLineCommand(LimitsRoots::claudeSettingsFile(m_inputs.home));
    m_statuslineState = ClaudeStatuslineReader(statuslineFile).latest();
    if (m_inputs.defaults) {
        m_claudePlanUsageEnabled =
            m_inputs.defaults->boolValue(LimitsController::claudePlanUsageEnabledKey).value_or(false);
        m_codexLiveEnabled = m_inputs.defaults->boolValue(codexLiveKey).value_or(false);
    }
    rebuild();
    if (m_inputs.defaults && m_inputs.authorizer) {
        ThresholdNotificationsPreference::refresh(
            *m_inputs.authorizer, *m_inputs.defaults, [this, alive = std::weak_ptr<bool>(m_alive)](bool on, bool denied) {
                // The weak pointer expires when the section's members are destroyed, so a late
                // answer returns here before it touches this.
                if (!alive.lock())
                    return;
                m_thresholdNotificationsEnabled = on;
                m_thresholdNotificationsDeniedBySystem = denied;
                scheduleRebuild();
            });
    }
    // Rewritten at every showing; never so that it hands the payload to itself.
    ClaudeStatuslineOnboarding::installWrapperScript(script, m_existingCommand, statuslineFile);
}

void AILimitsSettingsSection::copy(const QString &text, bool &flag)
{
    if (m_inputs.copyText)
        m_inputs.copyText(text);
    flag = true;
    scheduleRebuild();
    // After 2000 ms the label goes back. The reference to flag stays valid because the callers
    // pass m_copiedPrompt or m_copiedJSON, both members, and a timer with this as its context does
    // not fire once the section is gone.
    QTimer::singleShot(2000, this, [this, &flag] {
        flag = false;
        scheduleRebuild();
    });
}

void AILimitsSettingsSection::scheduleRebuild()
{
    // One update for the changes of one turn of the event loop.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

QStringList AILimitsSettingsSection::rowTitles() const
{
    return m_rows->keys();
}

QWidget *AILimitsSettingsSection::row(const QString &title) const
{
    return m_rows->row(title);
}

namespace {

// These titles are both the visible labels and the keys of m_rows: makeRow compares against them
// and rebuild looks rows up by them, so a change of wording must go through the constant.
const QString claudeTitle = QStringLiteral("Claude Code");
const QString statusTitle = QStringLiteral("Status");
const QString requestTitle = QStringLiteral("Ask Claude Code to connect");
const QString snippetTitle = QStringLiteral("Connect by hand");
const QString planUsageTitle = QStringLiteral("Use the Claude app's usage data");
const QString codexTitle = QStringLiteral("Use live Codex limits");
const QString notifyTitle = QStringLiteral("Notify at 80% and 100%");

} // namespace

// Gives each title its starting control. Text that depends on the state is filled in by rebuild
// right after setKeys, which is why the status, snippet and notification rows are made without a
// caption.
QWidget *AILimitsSettingsSection::makeRow(const QString &title)
{
    const QString statuslineFile = LimitsRoots::statuslineFile(m_inputs.dataDirectory);
    const QString script = LimitsRoots::statuslineHookScript(m_inputs.dataDirectory);
    if (title == claudeTitle) {
        design::DSSettingsRow::Options options;
        options.caption = QStringLiteral(
            "Shows how much of your Claude Code limit is used. Connect once below for the exact percentage. Until "
            "then, you see tokens used, and the reset time once you hit the limit. Ondrel never reads your sign-in "
            "or changes your Claude Code settings.");
        return new design::DSSettingsRow(title, options, nullptr);
    }
    if (title == statusTitle)
        return new design::DSSettingsRow(title, {}, nullptr);
    if (title == requestTitle) {
        // Tooltip and clipboard share this one string, so the user can read beforehand exactly
        // what gets copied. The lambda keeps its own copy, since the local ends with this call.
        const QString request = requestText(statuslineFile);
        auto *button = smallButton(QStringLiteral("Copy request"));
        button->setToolTip(request);
        connect(button, &QAbstractButton::clicked, this, [this, request] { copy(request, m_copiedPrompt); });
        design::DSSettingsRow::Options options;
        options.caption = QStringLiteral("Copy this request and paste it into Claude Code. Claude Code sets up the "
                                         "connection and keeps your current status line.");
        return new design::DSSettingsRow(title, options, button);
    }
    if (title == snippetTitle) {
        auto *button = smallButton(QStringLiteral("Copy snippet"));
        connect(button, &QAbstractButton::clicked, this, [this, script] {
            // There is no snippet when the script path holds a line break; then nothing is copied
            // and the label does not turn to "Copied".
            if (const auto snippet = ClaudeStatuslineOnboarding::settingsFragment(script))
                copy(*snippet, m_copiedJSON);
        });
        return new design::DSSettingsRow(title, {}, button);
    }
    if (title == planUsageTitle) {
        auto *toggle = new design::DSSettingsToggleRow(
            title,
            QStringLiteral("Reads the usage the Claude desktop app already records, so there is nothing to set up. "
                           "Shows the percentage, without a reset time."),
            m_claudePlanUsageEnabled, false);
        connect(toggle, &design::DSSettingsToggleRow::toggled, this, [this](bool on) {
            // The member follows the switch first, because a later rebuild sets the switch from
            // the member and would otherwise turn it back.
            m_claudePlanUsageEnabled = on;
            if (m_inputs.defaults)
                m_inputs.defaults->setValue(LimitsController::claudePlanUsageEnabledKey, on);
        });
        return toggle;
    }
    if (title == codexTitle) {
        auto *toggle = new design::DSSettingsToggleRow(
            title,
            QStringLiteral("Asks the Codex already installed on this computer for the current limits, so the line "
                           "stays live even when no Codex session ran lately. Ondrel starts Codex in the background, "
                           "only a copy that no other user can change, no more than once every two minutes. Codex "
                           "reads its own sign-in and talks to OpenAI itself; Ondrel never reads your sign-in and "
                           "makes no request of its own."),
            m_codexLiveEnabled, false);
        connect(toggle, &design::DSSettingsToggleRow::toggled, this, [this](bool on) {
            m_codexLiveEnabled = on;
            if (m_inputs.defaults)
                m_inputs.defaults->setValue(codexLiveKey, on);
            // Switching off asks for running Codex starts to be stopped; switching on starts
            // nothing from here. With a defaults store, the setting already reads off when this
            // callback runs.
            if (!on && m_inputs.cancelCodexStarts)
                m_inputs.cancelCodexStarts();
        });
        return toggle;
    }
    // The last title needs no test: notifyTitle is what is left of the list in rebuild. A title
    // added there without a branch above would therefore end up as this switch.
    auto *toggle = new design::DSSettingsToggleRow(title, std::nullopt, m_thresholdNotificationsEnabled, false);
    connect(toggle, &design::DSSettingsToggleRow::toggled, this, [this, toggle](bool on) {
        // The switch shows the new position only once the answer says so.
        toggle->setOn(m_thresholdNotificationsEnabled);
        if (!m_inputs.defaults)
            return;
        const auto done = [this, alive = std::weak_ptr<bool>(m_alive)](bool enabled, bool denied) {
            if (!alive.lock())
                return;
            m_thresholdNotificationsEnabled = enabled;
            m_thresholdNotificationsDeniedBySystem = denied;
            scheduleRebuild();
        };
        if (!m_inputs.authorizer) {
            // Without a notification centre nothing can be allowed.
            m_inputs.defaults->setValue(ThresholdNotificationsPreference::key, false);
            // The second argument is the click itself: switching on gives enabled false and denied
            // true, which shows the refusal caption; switching off gives false and false, which
            // shows the normal one.
            done(false, on);
            return;
        }
        ThresholdNotificationsPreference::setEnabled(on, *m_inputs.authorizer, *m_inputs.defaults, done);
    });
    return toggle;
}

void AILimitsSettingsSection::rebuild()
{
    m_rebuildPending = false;
    m_rows->setKeys({claudeTitle, statusTitle, requestTitle, snippetTitle, planUsageTitle, codexTitle, notifyTitle});

    m_rows->row<design::DSSettingsRow>(statusTitle)->setCaption(statusCaption(m_statuslineState));
    const auto setTitle = [](design::DSSettingsRow *row, const QString &text) {
        // The cast is unchecked and relies on makeRow: the request and snippet rows are built with
        // a button as their control, while the Claude and status rows get a null one, so this
        // helper must not be used for those.
        auto *button = static_cast<QAbstractButton *>(row->control());
        button->setText(text);
        button->setAccessibleName(text);
    };
    setTitle(m_rows->row<design::DSSettingsRow>(requestTitle),
             m_copiedPrompt ? QStringLiteral("Copied") : QStringLiteral("Copy request"));
    auto *snippet = m_rows->row<design::DSSettingsRow>(snippetTitle);
    setTitle(snippet, m_copiedJSON ? QStringLiteral("Copied") : QStringLiteral("Copy snippet"));
    snippet->setCaption(m_existingCommand ? QStringLiteral("Copy the snippet and paste it into ~/.claude/settings.json. "
                                                           "Your current status line keeps working.")
                                          : QStringLiteral("Copy the snippet and paste it into ~/.claude/settings.json. "
                                                           "It adds a status line."));
    m_rows->row<design::DSSettingsToggleRow>(planUsageTitle)->setOn(m_claudePlanUsageEnabled);
    m_rows->row<design::DSSettingsToggleRow>(codexTitle)->setOn(m_codexLiveEnabled);
    auto *notify = m_rows->row<design::DSSettingsToggleRow>(notifyTitle);
    // A switch that its handler put back moves here, once the answer has changed the member.
    notify->setOn(m_thresholdNotificationsEnabled);
    notify->setCaption(m_thresholdNotificationsDeniedBySystem
                           ? deniedCaption
                           : QStringLiteral("Sends a notification when a limit reaches 80% and again at 100%."),
                       m_thresholdNotificationsDeniedBySystem);
}

} // namespace ferrick::limits
