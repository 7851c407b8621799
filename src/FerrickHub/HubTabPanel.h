#pragma once

#include "FerrickHub/HubTab.h"

#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QShortcut;

namespace ferrick::hub {

class HubPanelModel;
class HubTabStrip;
class ModuleAvailabilityStore;
class ModuleShutdownConfirmation;
class PanelShell;

/// What the expanded panel is built from; the composition root owns every
/// object named here and keeps it alive while any surface can show the panel.
struct HubTabPanelInputs {
    /// Required: what the panel shows.
    HubPanelModel *panel = nullptr;
    /// The switched-off modules (may be null: every tab counts as on).
    ModuleAvailabilityStore *moduleAvailability = nullptr;
    /// The module switches' confirmation (may be null: no module switches).
    ModuleShutdownConfirmation *moduleShutdown = nullptr;
    /// The page builder of each tab besides the overview; a feature registers
    /// its tab here when it registers its module.
    std::map<HubTab, std::function<QWidget *()>> tabPages;
    /// Builds the page shown while the menu search is open (empty: the tab
    /// stays shown).
    std::function<QWidget *()> makeMenuSearchPage;
    /// Builds the panel-style row of the settings page (empty: no such row).
    std::function<QWidget *()> makePanelStyleRow;
    /// Builds the whole settings page (sections and their pages) anew each
    /// time it is shown; when set it replaces the hub's own settings page.
    std::function<QWidget *()> makeSettingsPage;
    /// Closes the hub panel.
    std::function<void()> onDismiss;
    /// The footer's rows, top to bottom (2 pt apart); each builder may give
    /// null. A row with nothing to show takes no height; with no row the
    /// panel has no footer.
    std::vector<std::function<QWidget *()>> footerRows;
    /// Told whether the shelf tab is the visible tab.
    std::function<void(bool)> onShelfActiveChanged;
    /// Run in order each time HubPanelContentProvider builds the panel's
    /// content (every opening), before any page is made, whichever tab shows.
    std::vector<std::function<void()>> contentWillBuild;
};

/// The view of the expanded hub: the tab strip, one page below it (the
/// visible tab or the settings page) in the panel shell. Ctrl+F asks the
/// visible tab to search, else opens the menu search; Ctrl+, shows the
/// settings page on General, as the menus' "Settings…" does. Tab and
/// Shift+Tab walk the panel in reading order (the strip's buttons, the page,
/// the footer) and around again; when the window takes the keyboard the page
/// takes the focus unless a widget of the panel holds it. When it leaves the screen the panel model
/// forgets the settings page and the menu search, so the next opening starts
/// on a tab. Main thread only.
class HubTabPanel final : public QWidget
{
    Q_OBJECT

public:
    enum class Page { Tab, Settings, MenuSearch };

    explicit HubTabPanel(HubTabPanelInputs inputs, QWidget *parent = nullptr);
    ~HubTabPanel() override;

    /// Whether the panel has a settings page (a settings page builder, module
    /// switches or the panel style).
    bool hasSettingsPage() const;
    HubTabStrip *strip() const { return m_strip; }
    PanelShell *shell() const { return m_shell; }
    QWidget *page() const;
    Page pageKind() const { return m_pageKind; }
    /// The tab the page shows (when the page is a tab).
    HubTab pageTab() const { return m_pageTab; }
    QShortcut *findShortcut() const { return m_find; }
    QShortcut *settingsShortcut() const { return m_settings; }
    /// The widgets Tab stops on now, in the order it walks them: the strip,
    /// the page and the footer, each in reading order (top to bottom, left to
    /// right), whatever order their widgets were made in.
    std::vector<QWidget *> keyboardChain() const;

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refreshPage();
    Page wantedPage() const;
    QWidget *buildPage();
    QWidget *buildFooter();
    void leftScreen();
    /// keyboardChain with `also` placed among the stops where it stands.
    std::vector<QWidget *> keyboardChain(const QWidget *also) const;

    HubTabPanelInputs m_inputs;
    HubPanelModel &m_panel;
    PanelShell *m_shell = nullptr;
    HubTabStrip *m_strip = nullptr;
    QShortcut *m_find = nullptr;
    QShortcut *m_settings = nullptr;
    Page m_pageKind = Page::Tab;
    HubTab m_pageTab = HubTab::Overview;
    HubTab m_visibleTab = HubTab::Overview;
    bool m_onScreen = false;
    core::Subscription m_panelSubscription;
    core::Subscription m_menuSearchSubscription;
};

} // namespace ferrick::hub
