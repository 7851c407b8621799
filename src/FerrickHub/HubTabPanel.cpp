#include "FerrickHub/HubTabPanel.h"

#include "FerrickHub/HubMenuSearch.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/HubSettingsView.h"
#include "FerrickHub/HubTabStrip.h"
#include "FerrickHub/HubUnavailableView.h"
#include "FerrickHub/OverviewTab.h"
#include "FerrickHub/PanelShell.h"

#include "FerrickDesign/DSFocusReveal.h"
#include "FerrickDesign/DSReadingOrder.h"

#include <QApplication>
#include <QEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace ferrick::hub {

HubTabPanel::HubTabPanel(HubTabPanelInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_panel(*m_inputs.panel)
{
    m_strip = new HubTabStrip(m_panel, m_inputs.onDismiss, hasSettingsPage());
    m_pageKind = wantedPage();
    m_pageTab = m_panel.selectedTab();
    m_visibleTab = m_pageTab;
    m_shell = new PanelShell(m_strip, buildPage(), buildFooter(), this);
    m_find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    // The panel is its window's whole content, and a panel opened by a click
    // has no focused widget inside it: a window-wide shortcut still fires.
    m_find->setContext(Qt::WindowShortcut);
    connect(m_find, &QShortcut::activated, this, [this] {
        if (!m_panel.requestFind())
            m_panel.openMenuSearch();
    });
    m_settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    m_settings->setContext(Qt::WindowShortcut);
    connect(m_settings, &QShortcut::activated, this, [this] {
        if (!hasSettingsPage())
            return;
        if (m_panel.menuSearch() && m_panel.menuSearch()->isOpen())
            m_panel.menuSearch()->close();
        m_panel.openSettings(SettingsSection::General);
    });
    design::DSFocusReveal::install();
    m_panelSubscription = m_panel.observe([this] { refreshPage(); });
    if (m_panel.menuSearch())
        m_menuSearchSubscription = m_panel.menuSearch()->observeOpenState([this] { refreshPage(); });
}

HubTabPanel::~HubTabPanel()
{
    m_panelSubscription.reset();
    m_menuSearchSubscription.reset();
    if (m_onScreen)
        leftScreen();
}

bool HubTabPanel::hasSettingsPage() const
{
    if (m_inputs.makeSettingsPage)
        return true;
    return HubSettingsView::hasContent(m_inputs.moduleAvailability && m_inputs.moduleShutdown, m_panel.features(),
                                       m_inputs.makePanelStyleRow);
}

QWidget *HubTabPanel::buildFooter()
{
    std::vector<QWidget *> rows;
    for (const std::function<QWidget *()> &build : m_inputs.footerRows) {
        if (QWidget *row = build ? build() : nullptr)
            rows.push_back(row);
    }
    if (rows.empty())
        return nullptr;
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("panelFooter"));
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (QWidget *row : rows)
        column->addWidget(row);
    return footer;
}

QWidget *HubTabPanel::page() const
{
    return m_shell->content();
}

HubTabPanel::Page HubTabPanel::wantedPage() const
{
    if (m_panel.showsShortcutsAndSettings() && hasSettingsPage())
        return Page::Settings;
    if (m_inputs.makeMenuSearchPage && m_panel.menuSearch() && m_panel.menuSearch()->isOpen())
        return Page::MenuSearch;
    return Page::Tab;
}

QWidget *HubTabPanel::buildPage()
{
    if (m_pageKind == Page::Settings && m_inputs.makeSettingsPage) {
        if (QWidget *page = m_inputs.makeSettingsPage())
            return page;
    }
    if (m_pageKind == Page::MenuSearch) {
        if (QWidget *page = m_inputs.makeMenuSearchPage())
            return page;
    }
    if (m_pageKind == Page::Settings)
        return new HubSettingsView(m_inputs.moduleAvailability, m_inputs.moduleShutdown, m_panel.features(),
                                   m_inputs.makePanelStyleRow);
    if (m_pageTab == HubTab::Overview)
        return new OverviewTab(m_panel, m_inputs.onDismiss);
    const auto builder = m_inputs.tabPages.find(m_pageTab);
    if (builder != m_inputs.tabPages.end() && builder->second) {
        if (QWidget *page = builder->second())
            return page;
    }
    QString name = HubTabs::title(m_pageTab);
    name[0] = name[0].toLower();
    return new HubUnavailableView({name});
}

void HubTabPanel::refreshPage()
{
    const Page kind = wantedPage();
    const HubTab tab = m_panel.selectedTab();
    const bool tabChanged = tab != m_visibleTab;
    m_visibleTab = tab;
    if (m_onScreen && tabChanged && m_inputs.onShelfActiveChanged)
        m_inputs.onShelfActiveChanged(tab == HubTab::Shelf);
    if (kind == m_pageKind && (kind != Page::Tab || tab == m_pageTab))
        return;
    m_pageKind = kind;
    m_pageTab = tab;
    // A tab chosen on the strip with the keyboard keeps the focus on the
    // strip button the person pressed (Tab goes on into the page from
    // there); otherwise the new page takes it, so its keys answer at once.
    QWidget *focus = QApplication::focusWidget();
    const bool onStrip = focus && m_strip->isAncestorOf(focus) && focus->property("dsKeyboardFocus").toBool();
    m_shell->setContent(buildPage());
    if (isVisible() && m_shell->content() && !onStrip)
        m_shell->content()->setFocus(Qt::OtherFocusReason);
}

bool HubTabPanel::event(QEvent *event)
{
    // The window takes the keyboard after the page showed (and the page's own
    // focus may have been cleared meanwhile, when the window gave the keyboard
    // back): unless a widget of the panel still holds the focus, the page takes it,
    // so the Overview's list answers the arrows at once.
    if (event->type() == QEvent::WindowActivate && m_shell && m_shell->content()) {
        const QWidget *kept = window()->focusWidget();
        if (!kept || !isAncestorOf(kept) || !kept->isVisible())
            m_shell->content()->setFocus(Qt::ActiveWindowFocusReason);
    }
    // The hosting view tells the panel where it is shown through dynamic properties.
    if (event->type() == QEvent::DynamicPropertyChange && m_shell)
        m_shell->relayout();
    return QWidget::event(event);
}

std::vector<QWidget *> HubTabPanel::keyboardChain() const
{
    return keyboardChain(nullptr);
}

std::vector<QWidget *> HubTabPanel::keyboardChain(const QWidget *also) const
{
    // The strip first and the footer last; each part in reading order,
    // whenever its widgets were made or moved.
    std::vector<QWidget *> chain;
    for (QWidget *part : {static_cast<QWidget *>(m_strip), m_shell->content(), m_shell->footer()}) {
        if (!part || !part->isVisible())
            continue;
        const std::vector<QWidget *> stops = design::DSReadingOrder::stops(part, also);
        chain.insert(chain.end(), stops.begin(), stops.end());
    }
    return chain;
}

bool HubTabPanel::focusNextPrevChild(bool next)
{
    QWidget *current = QApplication::focusWidget();
    // A focused widget that is no stop (a page holding the focus itself) has
    // its place in the walk all the same.
    const QWidget *placed = current && isAncestorOf(current) ? current : nullptr;
    const std::vector<QWidget *> chain = keyboardChain(placed);
    std::vector<QWidget *> stops;
    for (QWidget *widget : chain)
        if (widget != placed || design::DSReadingOrder::isStop(widget))
            stops.push_back(widget);
    if (stops.empty())
        return QWidget::focusNextPrevChild(next);
    QWidget *target = nullptr;
    const auto at = std::find(chain.begin(), chain.end(), placed);
    if (!placed || at == chain.end()) {
        target = next ? stops.front() : stops.back();
    } else if (next) {
        const auto after = std::find_if(std::next(at), chain.end(), [&](QWidget *w) { return w != placed; });
        target = after == chain.end() ? stops.front() : *after;
    } else {
        const auto before = std::find_if(std::make_reverse_iterator(at), chain.rend(),
                                         [&](QWidget *w) { return w != placed; });
        target = before == chain.rend() ? stops.back() : *before;
    }
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A control that scrolled out of its page's view is brought into it.
    design::DSFocusReveal::reveal(target);
    return true;
}

void HubTabPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_shell->setGeometry(rect());
}

void HubTabPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_onScreen)
        return;
    m_onScreen = true;
    m_visibleTab = m_panel.selectedTab();
    if (m_inputs.onShelfActiveChanged)
        m_inputs.onShelfActiveChanged(m_visibleTab == HubTab::Shelf);
}

void HubTabPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_onScreen)
        leftScreen();
}

void HubTabPanel::leftScreen()
{
    m_onScreen = false;
    m_panel.panelDisappeared();
}

} // namespace ferrick::hub
