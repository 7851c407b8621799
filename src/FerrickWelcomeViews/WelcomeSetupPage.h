#pragma once

#include "FerrickWelcome/WelcomeModelSetup.h"
#include "FerrickWelcome/WelcomeSetupModel.h"

#include "FerrickCoreTypes/Signal.h"
#include "FerrickPermissions/PermissionKind.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace ferrick::design {
class DSKeyedRows;
}

namespace ferrick::welcome {

class WelcomeHeading;
class WelcomeModelRowView;
class WelcomeSetupRowView;

/// The setup step, "Let Ondrel work everywhere": one row per grant or
/// download the enabled modules need (the speech model as its card when the
/// model inputs exist), the count of rows that are on and, once the person
/// pressed something, which are not on yet. Follows the setup model and the
/// downloader by itself, on the next turn of the event loop after a change:
/// each row shows its new state on the same widgets (a download's progress
/// ten times a second moves the card's bar and nothing else), and rows are
/// made anew only when the set of rows changes.
class WelcomeSetupPage final : public QWidget
{
    Q_OBJECT

public:
    WelcomeSetupPage(std::shared_ptr<WelcomeSetupModel> model, std::optional<WelcomeModelSetup> modelSetup,
                     std::function<void(permissions::PermissionKind)> onOpenSettings, QWidget *parent = nullptr);
    ~WelcomeSetupPage() override;

    WelcomeHeading *heading() const { return m_heading; }
    /// What a press on `row` does in its present state: Settings for a
    /// refused or stuck grant, a reopen where one is needed, else the model's press.
    void pressRow(WelcomeSetupRow row);
    /// The rows now shown (the model card stands in for the speech model row).
    QList<WelcomeSetupRowView *> rowViews() const;
    WelcomeModelRowView *modelRow() const;
    QString countLine() const;
    /// Empty when there is no "Not on yet" line.
    QString notOnYetLine() const;
    /// Brings the rows up to date now (tests; the page does it by itself after a change).
    void refresh();

private:
    void scheduleRefresh();
    QWidget *makeRow(WelcomeSetupRow row);

    std::shared_ptr<WelcomeSetupModel> m_model;
    std::optional<WelcomeModelSetup> m_modelSetup;
    std::function<void(permissions::PermissionKind)> m_onOpenSettings;
    WelcomeHeading *m_heading = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_notOnYet = nullptr;
    /// The rows keyed by their setup row; each is a card or a row view.
    std::unique_ptr<design::DSKeyedRows> m_rows;
    bool m_refreshPending = false;
    core::Subscription m_modelSubscription;
    core::Subscription m_downloadSubscription;
};

} // namespace ferrick::welcome
