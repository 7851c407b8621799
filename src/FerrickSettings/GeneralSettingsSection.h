#pragma once

#include "FerrickSettings/SettingsView.h"

#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace ferrick::design {
class DSKeyedRows;
class DSMenuChip;
class DSSegmented;
class DSSettingsToggleRow;
} // namespace ferrick::design

namespace ferrick::settings {

class AcknowledgementsSettingsSection;

/// The General page: how the hub opens, where it shows, the panel style and
/// bubble rows, launch at login, the menu-bar icon, the version banner, the
/// welcome, Quit and the typeface acknowledgements. Rows of objects this
/// program lacks are left out. It stores nothing itself: every row writes
/// through its settings object, and after every write the rows are brought up
/// to date in place (keyed by title: a row is made or removed only when it
/// comes or goes), so the control in use keeps the focus. Its own state (login-item failure, the screen list) lives while it
/// is shown. Main thread only.
class GeneralSettingsSection final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString updateTitle = QStringLiteral("Update available");
    static inline const QString hoverDelayTitle = QStringLiteral("Hover delay");

    /// The hover delays offered, in seconds, with their labels.
    static const std::vector<std::pair<double, QString>> &hoverDelays();

    explicit GeneralSettingsSection(SettingsView settings, QWidget *parent = nullptr);
    ~GeneralSettingsSection() override;

    /// The titles of the rows shown, top to bottom (the acknowledgements last).
    QStringList rowTitles() const;
    /// The row titled `title`, or null.
    QWidget *row(const QString &title) const;
    design::DSSettingsToggleRow *toggleRow(const QString &title) const;
    design::DSSegmented *hoverDelayControl() const { return m_hoverDelay; }
    design::DSMenuChip *screenChip() const { return m_screenChip; }
    bool loginItemRegistrationFailed() const { return m_loginItemFailed; }
    AcknowledgementsSettingsSection *acknowledgements() const { return m_acknowledgements; }

    /// Builds the rows again from the settings objects.
    void rebuild();

protected:
    bool event(QEvent *event) override;

private:
    /// A row of this update: how it is made when it comes, and what is set on
    /// it (new or kept) to show the current values.
    struct RowSpec {
        QString title;
        std::function<QWidget *()> make;
        std::function<void(QWidget *)> show;
    };

    void scheduleRebuild();
    void addToggle(std::vector<RowSpec> &rows, const QString &title, std::function<bool()> isOn,
                   std::function<void(bool)> write, std::function<std::optional<QString>()> caption = {},
                   std::function<bool()> captionIsError = {});
    void fillScreenChip();
    /// Puts the page's Tab stops in reading order in the window's focus chain.
    void orderFocusChain();

    SettingsView m_settings;
    std::unique_ptr<design::DSKeyedRows> m_rows;
    design::DSSegmented *m_hoverDelay = nullptr;
    design::DSMenuChip *m_screenChip = nullptr;
    AcknowledgementsSettingsSection *m_acknowledgements = nullptr;
    QList<hub::ConnectedScreen> m_connectedScreens;
    bool m_loginItemFailed = false;
    bool m_rebuildPending = false;
    bool m_orderPending = false;
    std::vector<core::Subscription> m_subscriptions;
};

} // namespace ferrick::settings
