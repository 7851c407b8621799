#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickPermissions/PermissionKind.h"
#include "FerrickPermissions/PermissionState.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QAbstractButton;

namespace ferrick::design {
class DSButton;
}

namespace ferrick::permissions {
class PermissionCoordinator;
}

namespace ferrick::app {

class PermissionActionButton;
class PermissionStatePill;
class PermissionText;

/// The hub's Permissions tab: one row per grant with its state and one
/// action. Ondrel's own permission settings live here, so a refused or lost
/// grant is allowed again from its row and a granted one can be denied; a
/// grant whose facility this system lacks reads "Unavailable" and offers
/// nothing. "Request" goes through the coordinator's usual road (explanation,
/// dialog, queue). The rows follow the coordinator; the pane refreshes its
/// snapshot when it appears and whenever Ondrel becomes active. Main thread only.
class PermissionsPane final : public QWidget
{
    Q_OBJECT

public:
    struct Actions {
        /// Records the person's answer for a kind (Ondrel's own settings).
        std::function<void(permissions::PermissionKind)> allow;
        std::function<void(permissions::PermissionKind)> deny;
        /// Whether this system has what the kind stands for (empty: every kind).
        std::function<bool(permissions::PermissionKind)> isAvailable;
        /// Restarts Ondrel; false when the restart could not be started.
        std::function<bool()> relaunch;
        /// Whether motion is reduced (the buttons' press look then switches at once); empty: it is not.
        std::function<bool()> reducesMotion;
    };

    /// What a row shows for a state.
    struct RowLook {
        QString pill;
        enum class Ink { Secondary, Success, Danger, Warning, Accent } pillInk;
        enum class Action { None, Request, Allow, AllowAgain, Deny, Relaunch } action;
        friend bool operator==(const RowLook &, const RowLook &) = default;
    };
    static RowLook look(permissions::PermissionState state, bool isStale, bool isAvailable);

    PermissionsPane(permissions::PermissionCoordinator &coordinator, Actions actions, QWidget *parent = nullptr);
    ~PermissionsPane() override;

    PermissionStatePill *pill(permissions::PermissionKind kind) const;
    PermissionActionButton *actionButton(permissions::PermissionKind kind) const;
    PermissionText *note(permissions::PermissionKind kind) const;
    static inline const QString relaunchFailedTitle = QStringLiteral("Couldn't relaunch Ondrel");
    static inline const QString relaunchFailedMessage
        = QStringLiteral("Ondrel is still running. Try again, or quit and open Ondrel manually.");

    /// The relaunch-failed notice (hidden unless a relaunch failed): an
    /// alert to assistive technologies, announced as it shows, with the
    /// keyboard on its OK.
    QWidget *relaunchNotice() const { return m_notice; }
    QAbstractButton *relaunchNoticeOk() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Row {
        /// The name, feature and pill: one element to a screen reader.
        QWidget *summary = nullptr;
        PermissionText *note = nullptr;
        PermissionStatePill *pill = nullptr;
        PermissionActionButton *action = nullptr;
        RowLook::Action current = RowLook::Action::None;
    };
    QWidget *makeRow(permissions::PermissionKind kind, QWidget *parent);
    void updateRows();
    void perform(permissions::PermissionKind kind);
    void showRelaunchNotice(permissions::PermissionKind kind);
    void closeRelaunchNotice();

    permissions::PermissionCoordinator &m_coordinator;
    Actions m_actions;
    std::map<permissions::PermissionKind, Row> m_rows;
    QWidget *m_notice = nullptr;
    design::DSButton *m_noticeOk = nullptr;
    /// The kind whose relaunch failed while the notice shows.
    std::optional<permissions::PermissionKind> m_noticeFor;
    core::Subscription m_subscription;
};

} // namespace ferrick::app
