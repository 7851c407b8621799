/*
 * Shows one row for each permission kind and keeps the rows in step with the coordinator. The
 * coordinator's snapshot goes through `look`, which picks the pill, its ink and an action;
 * `updateRows` puts these on the widgets and stores the action in the row. A click goes to
 * `perform`, which carries out that stored action, and the row changes only when the coordinator's
 * state is read again. The snapshot is refreshed when the pane is shown and when the application
 * becomes active. A relaunch that does not start opens a notice above the list, which takes the
 * keyboard and can hand it back on closing.
 */
#include "FerrickApp/permissions/PermissionsPane.h"

#include "FerrickDesign/DSKit.h"

#include "FerrickApp/permissions/PermissionActionButton.h"
#include "FerrickApp/permissions/PermissionStatePill.h"
#include "FerrickApp/permissions/PermissionText.h"

#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickHub/HubScrollArea.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "FerrickPermissions/StaleGrantPolicy.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ferrick::app {

using permissions::PermissionKind;
using permissions::PermissionState;
using Ink = PermissionsPane::RowLook::Ink;
using Action = PermissionsPane::RowLook::Action;

namespace {

// Captures the role, not a colour, so the returned function gives the right colour for whichever
// environment it is called with. A value outside the enumerators falls back to the normal text
// ink.
PermissionText::Ink inkOf(Ink ink)
{
    return [ink](const design::DesignEnvironment &env) {
        switch (ink) {
        case Ink::Secondary:
            return design::DSInk::color(design::DSInkRole::Secondary, env);
        case Ink::Success:
            return env.themeColor(design::ThemeToken::Success);
        case Ink::Danger:
            return env.themeColor(design::ThemeToken::Danger);
        case Ink::Warning:
            return env.themeColor(design::ThemeToken::Warning);
        case Ink::Accent:
            return env.accentColor(design::DSAccentRole::Text);
        }
        return design::DSInk::color(design::DSInkRole::Text, env);
    };
}

/// The rule between two rows: the border colour at 60 %.
class Divider final : public QWidget
{
public:
    explicit Divider(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("PermissionDivider"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor border = design::DSInk::color(design::DSInkRole::Separator, design::DesignScope::environment(this));
        // Scales the separator's own alpha: 0.5 becomes 0.3.
        border.setAlphaF(float(border.alphaF() * 0.6));
        QPainter(this).fillRect(rect(), border);
    }
};

} // namespace

// The order of the tests is the rule: unavailable wins over stale, and stale wins over the plain
// state. A stale entry that is NotDetermined therefore offers "Allow again" and not "Request", and
// offers nothing when its facility is missing. The result depends on the three arguments alone.
PermissionsPane::RowLook PermissionsPane::look(PermissionState state, bool isStale, bool isAvailable)
{
    if (permissions::isUnavailable(state, isAvailable))
        return {permissions::unavailableLabel(), Ink::Secondary, Action::None};
    if (isStale)
        return {permissions::StaleGrantCopy::pillLabel(), Ink::Warning, Action::AllowAgain};
    // There is no default case, so a compiler can warn when a new state is not handled. A value
    // outside the enumerators reaches the last return: an empty pill and no button.
    switch (state) {
    case PermissionState::NotDetermined:
        return {QStringLiteral("Not set"), Ink::Secondary, Action::Request};
    case PermissionState::Granted:
        return {QStringLiteral("Granted"), Ink::Success, Action::Deny};
    case PermissionState::Denied:
        return {QStringLiteral("Denied"), Ink::Danger, Action::Allow};
    case PermissionState::GrantedPendingRelaunch:
        return {QStringLiteral("Needs relaunch"), Ink::Warning, Action::Relaunch};
    case PermissionState::Unknown:
        return {QStringLiteral("Managed by the system"), Ink::Secondary, Action::Request};
    }
    return {QString(), Ink::Secondary, Action::None};
}

PermissionsPane::PermissionsPane(permissions::PermissionCoordinator &coordinator, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_coordinator(coordinator)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("PermissionsPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new design::DSPageHeader(QStringLiteral("Permissions")));

    // The relaunch-failed notice, an alert: assistive technologies meet it
    // with the alert role and hear it when it shows (see showRelaunchNotice).
    // The error's own text is not shown.
    m_notice = new QWidget(this);
    m_notice->setObjectName(QStringLiteral("RelaunchFailedNotice"));
    design::DSKit::setAccessibleValue(m_notice, QAccessible::AlertMessage, QString());
    m_notice->setAccessibleName(relaunchFailedTitle);
    m_notice->setAccessibleDescription(relaunchFailedMessage);
    auto *noticeLayout = new QHBoxLayout(m_notice);
    noticeLayout->setContentsMargins(12, 6, 12, 6);
    auto *noticeText = new PermissionText(relaunchFailedTitle + QStringLiteral(". ") + relaunchFailedMessage,
                                          design::DSFont::text(11, design::DSWeight::regular), inkOf(Ink::Warning));
    // The alert's name and description say it; the text is not heard twice.
    design::DSKit::setAccessibilityHidden(noticeText, true);
    m_noticeOk = new design::DSButton(QStringLiteral("OK"), design::DSButton::Variant::Secondary,
                                      design::DSButton::Size::Compact);
    m_noticeOk->setObjectName(QStringLiteral("RelaunchFailedOK"));
    connect(m_noticeOk, &QAbstractButton::clicked, this, [this] { closeRelaunchNotice(); });
    noticeLayout->addWidget(noticeText, 1);
    noticeLayout->addWidget(m_noticeOk);
    m_notice->hide();
    layout->addWidget(m_notice);

    auto *scroll = new hub::HubScrollArea(this);
    auto *list = new QWidget;
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(12, 0, 12, 0);
    listLayout->setSpacing(10);
    const auto kinds = permissions::allPermissionKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        listLayout->addWidget(makeRow(kinds[i], list));
        // Dividers stand between rows only: four rows would get three, with none after the last.
        if (i + 1 < kinds.size()) {
            listLayout->addWidget(new Divider(list));
        }
    }
    design::DSScrollEdgeFadeModifier::addEndAir(list, listLayout);
    // The stretch takes the height left over, so the rows stay together at the top when the list
    // is shorter than the view.
    listLayout->addStretch(1);
    scroll->setPage(list);
    layout->addWidget(scroll, 1);

    // Connected once the rows exist, because `updateRows` walks them. The signal tells only of
    // later changes, so the constructor ends with a call of its own to fill in the present state.
    m_subscription = m_coordinator.changed.connect([this] { updateRows(); });
    // Permissions may have changed while another application was in front. A hidden pane is
    // skipped because `showEvent` refreshes it anyway, and passing `this` as the context ends the
    // connection with the pane.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            m_coordinator.refreshSnapshot();
    });
    updateRows();
}

PermissionsPane::~PermissionsPane() = default;

// Builds the widgets of one row and records them under the kind. The pill and the button are left
// without text or action, so `updateRows` must run before the row is of use. The parent owns the
// returned widget.
QWidget *PermissionsPane::makeRow(PermissionKind kind, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("PermissionRow-") + permissions::rawValue(kind));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 4, 0, 4);
    rowLayout->setSpacing(8);
    Row entry;
    // The name, feature and pill are one element, named with their texts combined.
    entry.summary = new QWidget(row);
    auto *summaryLayout = new QHBoxLayout(entry.summary);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new PermissionText(
        permissions::displayName(kind), design::DSFont::text(13, design::DSWeight::medium),
        [](const design::DesignEnvironment &env) { return design::DSInk::color(design::DSInkRole::Text, env); },
        false);
    auto *feature = new PermissionText(permissions::feature(kind),
                                       design::DSFont::text(10, design::DSWeight::regular), inkOf(Ink::Secondary),
                                       false);
    // What is spoken may differ from what is drawn, so the accessible name that the constructor
    // took from the text is replaced.
    feature->setAccessibleName(permissions::spokenFeature(kind));
    entry.note = new PermissionText(permissions::StaleGrantCopy::rowNote(),
                                    design::DSFont::text(10, design::DSWeight::regular), inkOf(Ink::Warning));
    // The two-line limit and the wrap width of 260 bound the height the note asks for, so a stale
    // row does not grow without limit. While hidden, the note takes no room in the layout.
    entry.note->setMaximumLines(2);
    entry.note->setWrapWidth(260);
    entry.note->hide();
    texts->addWidget(name, 0, Qt::AlignLeft);
    texts->addWidget(feature, 0, Qt::AlignLeft);
    texts->addWidget(entry.note);
    summaryLayout->addLayout(texts, 1);
    summaryLayout->addSpacing(6);
    entry.pill = new PermissionStatePill(entry.summary);
    summaryLayout->addWidget(entry.pill, 0, Qt::AlignVCenter);
    design::DSKit::combineAccessibleChildren(entry.summary, QAccessible::StaticText);
    rowLayout->addWidget(entry.summary, 1);
    auto *frame = new QWidget(row);
    // A fixed width keeps the pills of all rows aligned, whatever the length of the button's label
    // and even when the button is hidden.
    frame->setFixedWidth(116);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addStretch(1);
    entry.action = new PermissionActionButton(frame);
    entry.action->setReducesMotion(m_actions.reducesMotion);
    frameLayout->addWidget(entry.action);
    rowLayout->addWidget(frame, 0, Qt::AlignVCenter);
    // Captures the kind and not an action: the action changes with the state and is looked up at
    // the click.
    connect(entry.action, &QAbstractButton::clicked, this, [this, kind] { perform(kind); });
    m_rows[kind] = entry;
    return row;
}

// Recomputes every row from the coordinator and keeps nothing of the earlier look, so it can be
// called at any time after the rows are built, and repeated calls do no harm.
void PermissionsPane::updateRows()
{
    for (auto &[kind, row] : m_rows) {
        // A kind the snapshot has no state for is treated as not yet decided.
        const PermissionState state = m_coordinator.snapshotState(kind).value_or(PermissionState::NotDetermined);
        // Staleness counts only while the state is NotDetermined, so a granted or denied kind
        // never shows the stale note.
        const bool isStale = state == PermissionState::NotDetermined && m_coordinator.isEntryStale(kind);
        // Without an availability callback each kind counts as available.
        const bool available = !m_actions.isAvailable || m_actions.isAvailable(kind);
        const RowLook rowLook = look(state, isStale, available);
        row.pill->setState(rowLook.pill, inkOf(rowLook.pillInk));
        row.note->setVisible(isStale);
        // `perform` reads this at the click, so the button does what its label said at the last
        // update.
        row.current = rowLook.action;
        const QString name = permissions::displayName(kind);
        // The spoken name joins the parts in reading order with commas: name, feature, the stale
        // note if there is one, then the pill's word, for example "Granted".
        QStringList spoken{name, permissions::spokenFeature(kind)};
        if (isStale)
            spoken.append(permissions::StaleGrantCopy::rowNote());
        spoken.append(rowLook.pill);
        row.summary->setAccessibleName(spoken.join(QStringLiteral(", ")));
        switch (rowLook.action) {
        case Action::None:
            // The `continue` after this goes straight to the next row. A `break` would reach the
            // `show` below the switch and bring back a button that has no action.
            row.action->hide();
            continue;
        case Action::Request:
            row.action->setAction(QStringLiteral("Request"), inkOf(Ink::Accent), QStringLiteral("Request ") + name,
                                  QStringLiteral("Asks for the ") + name + QStringLiteral(" permission"));
            break;
        case Action::Allow:
            row.action->setAction(QStringLiteral("Allow"), inkOf(Ink::Accent), QStringLiteral("Allow ") + name,
                                  QStringLiteral("Allows Ondrel to use ") + name);
            break;
        case Action::AllowAgain:
            row.action->setAction(QStringLiteral("Allow again"), inkOf(Ink::Warning),
                                  QStringLiteral("Allow ") + name + QStringLiteral(" again"),
                                  QStringLiteral("Allows Ondrel to use ") + name + QStringLiteral(" again"));
            break;
        case Action::Deny:
            row.action->setAction(QStringLiteral("Deny"), inkOf(Ink::Secondary), QStringLiteral("Deny ") + name,
                                  QStringLiteral("Takes ") + name + QStringLiteral(" away from Ondrel"));
            break;
        case Action::Relaunch:
            row.action->setAction(QStringLiteral("Relaunch"), inkOf(Ink::Warning),
                                  QStringLiteral("Relaunch Ondrel to finish enabling ") + name,
                                  QStringLiteral("Relaunches Ondrel so the ") + name
                                      + QStringLiteral(" permission takes effect"));
            break;
        }
        // Brings back a button that an earlier update hid because the row then had no action.
        row.action->show();
    }
}

// Leaves the row as it is: a new look arrives through the coordinator's change signal. A kind
// without a row is ignored, and an unset allow or deny callback makes the click do nothing.
void PermissionsPane::perform(PermissionKind kind)
{
    const auto found = m_rows.find(kind);
    if (found == m_rows.end())
        return;
    switch (found->second.current) {
    case Action::None:
        return;
    case Action::Request:
        m_coordinator.requestIfNeeded(kind);
        return;
    case Action::Allow:
    // Both go to the same callback; only the label and the spoken text tell a first permission
    // from a renewed one.
    case Action::AllowAgain:
        if (m_actions.allow)
            m_actions.allow(kind);
        return;
    case Action::Deny:
        if (m_actions.deny)
            m_actions.deny(kind);
        return;
    case Action::Relaunch:
        // A missing callback is handled like a relaunch that returned false, so the click still
        // gets a visible reply.
        if (!m_actions.relaunch || !m_actions.relaunch())
            showRelaunchNotice(kind);
        return;
    }
}

// Null for a kind that has no row, as with the button and note lookups below.
PermissionStatePill *PermissionsPane::pill(PermissionKind kind) const
{
    const auto found = m_rows.find(kind);
    return found == m_rows.end() ? nullptr : found->second.pill;
}

PermissionActionButton *PermissionsPane::actionButton(PermissionKind kind) const
{
    const auto found = m_rows.find(kind);
    return found == m_rows.end() ? nullptr : found->second.action;
}

QAbstractButton *PermissionsPane::relaunchNoticeOk() const
{
    return m_noticeOk;
}

PermissionText *PermissionsPane::note(PermissionKind kind) const
{
    const auto found = m_rows.find(kind);
    return found == m_rows.end() ? nullptr : found->second.note;
}

void PermissionsPane::showRelaunchNotice(PermissionKind kind)
{
    // Remembers whose button to return the keyboard to. A second failure for another kind replaces
    // the first.
    m_noticeFor = kind;
    // Must come before the focus call below, because a hidden widget cannot take the keyboard.
    m_notice->show();
    // Heard as an alert: the alert event on the alert element, and the keyboard
    // on its OK (a screen reader reads the alert it enters), as an alert
    // window takes it. A second failure while it shows is announced again.
    QAccessibleEvent alert(m_notice, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    m_noticeOk->setFocus(Qt::OtherFocusReason);
}

void PermissionsPane::closeRelaunchNotice()
{
    // Read before hiding, since Qt moves the focus away from a widget that is hidden. With no
    // focus widget at all the result is false, and the keyboard is left where it is.
    const bool hadKeyboard = m_notice->isAncestorOf(QApplication::focusWidget());
    m_notice->hide();
    // The keyboard goes back to the Relaunch button it came from.
    if (hadKeyboard && m_noticeFor) {
        // The row may have been updated while the notice was open, so its button can be hidden by
        // now. In that case the focus is not forced onto it.
        if (PermissionActionButton *button = actionButton(*m_noticeFor); button && button->isVisible())
            button->setFocus(Qt::OtherFocusReason);
    }
    // Cleared last, because the lookup above still needs the kind.
    m_noticeFor.reset();
}

void PermissionsPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_coordinator.refreshSnapshot();
    // Brings the rows up to date even if the refresh reports no change.
    updateRows();
}

} // namespace ferrick::app
