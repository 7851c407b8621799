/*
 * Runs the row of icon buttons above the panel's page and turns their clicks into changes of the
 * panel model. A click on a tab or the gear does not restyle the button itself: it writes to the
 * model, whose observer calls refresh(), and that reads the selected tab and the settings flag
 * back and marks the buttons. Hover takes a shorter path: a button reports the pointer through
 * onHover, and the strip, which remembers one hovered tab and one hovered corner button, tells the
 * buttons which of them shows it. m_tabs and m_tabButtons match index for index, so they must
 * change together.
 */
#include "FerrickHub/HubTabStrip.h"

#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/PanelShell.h"

#include "FerrickDesign/DSKeyboardReach.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>
#include <QVariantAnimation>

namespace ferrick::hub {

namespace {
// Narrower than a tab button (36): the pill is drawn from the button's left edge and leaves 4
// points free on its right, so tabs laid out without spacing still show a gap while the whole
// width takes the pointer.
constexpr double pillWidth = 32;
constexpr double pillHeight = 28;
// The 13-point symbol is drawn in a square of about its cap height.
constexpr double symbolSize = 15;
constexpr double hoverOpacity = 0.45;
} // namespace

HubStripButton::HubStripButton(Kind kind, QString symbol, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_symbol(std::move(symbol))
{
    // Tab stops on it, Return and Space press it; a click leaves the focus in the page.
    setFocusPolicy(Qt::TabFocus);
    design::DSKeyboardReach::makeReachable(this);
    setCursor(Qt::ArrowCursor);
    design::DSKit::setAccessibleValue(this, QAccessible::Button, QString());
    m_hover = design::DSKit::progressAnimation(this, cornerHoverMs, QEasingCurve::OutQuad, [this] { update(); });
}

HubStripButton::~HubStripButton() = default;

void HubStripButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    design::DSKit::setAccessibleSelected(this, selected);
    update();
}

// m_hoverShown flips at once and the animation follows it. The strip calls this for its buttons on
// each hover change, so the early return keeps an unchanged button from starting its animation
// again.
void HubStripButton::setHoverShown(bool hovered)
{
    if (m_hoverShown == hovered)
        return;
    m_hoverShown = hovered;
    if (m_kind == Kind::Tab)
        design::DSKit::jumpTo(m_hover, hovered ? 1 : 0);
    else
        design::DSKit::animateTo(m_hover, hovered ? 1 : 0);
    update();
}

double HubStripButton::hoverProgress() const
{
    return design::DSKit::progress(m_hover);
}

// Centred in the button's height, which is the strip's: at 44 points both kinds start at y = 8, a
// tab's pill 32 wide and a corner button's 28, its full width.
QRectF HubStripButton::pillRect() const
{
    if (m_kind == Kind::Tab)
        return {0, (height() - pillHeight) / 2, pillWidth, pillHeight};
    return {0, (height() - HubTabStrip::cornerSize) / 2, HubTabStrip::cornerSize, HubTabStrip::cornerSize};
}

void HubStripButton::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = pillRect();
    QColor fill = Qt::transparent;
    // Selection wins over hover, so a selected button looks the same with the pointer on it.
    if (m_selected) {
        fill = env.themeColor(design::DSColor::elevated);
    } else if (hoverProgress() > 0) {
        fill = env.themeColor(design::DSColor::elevated);
        // The gear and close buttons raise fully on hover; a tab only partly.
        const double shown = m_kind == Kind::Tab ? hoverOpacity : hoverProgress();
        // Scales the colour's own alpha instead of replacing it, so a translucent theme colour
        // stays in proportion. An opaque one gives 0.45 on a hovered tab and 0.5 on the gear when
        // its fade is half way.
        fill.setAlphaF(float(fill.alphaF() * shown));
    }
    if (fill.alpha() > 0)
        design::DSRoundedRectangle(design::DSRadiusRole::Md).fill(fill).draw(painter, pill, env.styleTokens());
    const QColor ink = env.themeColor(m_selected ? design::DSColor::text : design::DSColor::textSecondary);
    const QRectF icon(pill.center().x() - symbolSize / 2, pill.center().y() - symbolSize / 2, symbolSize, symbolSize);
    design::DSSymbolCatalogue::paint(painter, icon, m_symbol, ink);
    if (design::DSKit::showsFocusRing(this))
        design::DSKit::paintFocusRing(painter, design::dsClipPath(pill, env.styleTokens(), design::DSRadiusRole::Md),
                                      env, fill);
}

void HubStripButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (onHover)
        onHover(true);
}

void HubStripButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (onHover)
        onHover(false);
}

HubTabStrip::HubTabStrip(HubPanelModel &model, std::function<void()> onDismiss, bool showsSettingsButton,
                         QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_onDismiss(std::move(onDismiss))
{
    // The tab row starts 8 points before the rows' leading edge.
    setProperty(PanelShell::leadingOverhangProperty, leadingOverhang);
    if (showsSettingsButton) {
        m_gear = new HubStripButton(HubStripButton::Kind::Gear, QStringLiteral("gearshape"), this);
        m_gear->setAccessibleName(QStringLiteral("Shortcuts and settings"));
        m_gear->setToolTip(QStringLiteral("Shortcuts & Settings"));
        m_gear->onHover = [this](bool hovering) { cornerHover(m_gear, hovering); };
        connect(m_gear, &QAbstractButton::clicked, this,
                [this] { m_model.setShowsShortcutsAndSettings(!m_model.showsShortcutsAndSettings()); });
    }
    m_close = new HubStripButton(HubStripButton::Kind::Close, QStringLiteral("xmark"), this);
    m_close->setAccessibleName(QStringLiteral("Close panel"));
    m_close->onHover = [this](bool hovering) { cornerHover(m_close, hovering); };
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });
    // The corner buttons have to exist by now: refresh() can reach layoutButtons(), which places
    // m_close without a null check.
    m_modelSubscription = m_model.observe([this] { refresh(); });
    refresh();
}

HubTabStrip::~HubTabStrip() = default;

// Gives null for a tab that is not visible. Do not keep the pointer: when the list of visible tabs
// changes, refresh() replaces every tab button, including those of tabs that stay.
HubStripButton *HubTabStrip::tabButton(HubTab tab) const
{
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs[i] == tab)
            return m_tabButtons[i];
    }
    return nullptr;
}

void HubTabStrip::refresh()
{
    const HubModuleSet off = m_model.moduleAvailability() ? m_model.moduleAvailability()->off() : HubModuleSet();
    const std::vector<HubTab> tabs = ModuleVisibility::visibleTabs(off, m_model.features());
    // Only a different list rebuilds the buttons. A change of selection alone keeps them, and with
    // them the keyboard focus.
    if (tabs != m_tabs) {
        for (HubStripButton *button : m_tabButtons) {
            // A button may be the sender of the click that changed the tabs.
            button->hide();
            button->deleteLater();
        }
        m_tabButtons.clear();
        m_tabs = tabs;
        // A hovered tab that is still visible passes its hover on to its new button in the loop at
        // the end; one that has gone is forgotten here, or it would come back looking hovered.
        if (m_hoveredTab && std::find(m_tabs.begin(), m_tabs.end(), *m_hoveredTab) == m_tabs.end())
            m_hoveredTab.reset();
        for (std::size_t i = 0; i < m_tabs.size(); ++i) {
            const HubTab tab = m_tabs[i];
            auto *button = new HubStripButton(HubStripButton::Kind::Tab, HubTabs::icon(tab), this);
            const QString title = HubTabs::title(tab);
            button->setAccessibleName(title);
            button->setToolTip(QStringLiteral("Show ") + title);
            // The number comes as a character, and its distance from '0' is added to Qt::Key_0:
            // '3' gives Ctrl+3. A tab without a number gets no shortcut.
            if (const auto digit = HubTabCommandNumbers::commandNumber(int(i)))
                button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + (*digit - '0'))));
            button->onHover = [this, tab](bool hovering) { tabHover(tab, hovering); };
            connect(button, &QAbstractButton::clicked, this, [this, tab] {
                // Selecting comes first, so the settings flag is not cleared while the former tab
                // is still the selected one.
                m_model.selectTab(tab);
                m_model.setShowsShortcutsAndSettings(false);
            });
            button->show();
            m_tabButtons.push_back(button);
        }
        layoutButtons();
    }
    const bool settings = m_model.showsShortcutsAndSettings();
    const HubTab selected = m_model.selectedTab();
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        // The model keeps a selected tab while the settings page is open, but then the gear alone
        // carries the mark.
        m_tabButtons[i]->setSelected(!settings && m_tabs[i] == selected);
        m_tabButtons[i]->setHoverShown(m_hoveredTab == m_tabs[i]);
    }
    if (m_gear)
        m_gear->setSelected(settings);
}

std::vector<QWidget *> HubTabStrip::keyboardOrder() const
{
    std::vector<QWidget *> order(m_tabButtons.begin(), m_tabButtons.end());
    if (m_gear)
        order.push_back(m_gear);
    order.push_back(m_close);
    return order;
}

QSize HubTabStrip::sizeHint() const
{
    // Five tabs and a gear give 5 × 36 + 8 + 4 = 192, then 32 for the gear with its spacing and 28
    // for close: 252. Without the gear it is 220.
    double width = double(m_tabs.size()) * tabWidth + 8 + spacing;
    width += (m_gear ? cornerSize + spacing : 0) + cornerSize;
    return {int(width), 44};
}

void HubTabStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void HubTabStrip::layoutButtons()
{
    double x = 0;
    for (HubStripButton *button : m_tabButtons) {
        button->setGeometry(QRectF(x, 0, tabWidth, height()).toRect());
        x += tabWidth;
    }
    // The corner buttons are placed from the right edge inwards, so spare width falls between them
    // and the tabs. In a strip 300 wide close starts at 272 and the gear at 240.
    double right = width();
    right -= cornerSize;
    m_close->setGeometry(QRectF(right, 0, cornerSize, height()).toRect());
    if (m_gear) {
        right -= spacing + cornerSize;
        m_gear->setGeometry(QRectF(right, 0, cornerSize, height()).toRect());
    }
}

void HubTabStrip::tabHover(HubTab tab, bool hovering)
{
    // A leave clears the hover only if it comes from the tab that holds it. Should the next tab's
    // enter be handled first, the late leave of the old one changes nothing.
    if (hovering)
        m_hoveredTab = tab;
    else if (m_hoveredTab == tab)
        m_hoveredTab.reset();
    for (std::size_t i = 0; i < m_tabs.size(); ++i)
        m_tabButtons[i]->setHoverShown(m_hoveredTab == m_tabs[i]);
}

void HubTabStrip::cornerHover(HubStripButton *corner, bool hovering)
{
    if (hovering)
        m_hoveredCorner = corner;
    else if (m_hoveredCorner == corner)
        m_hoveredCorner = nullptr;
    // m_gear is null in a strip made without the settings button.
    for (HubStripButton *button : {m_gear, m_close}) {
        if (button)
            button->setHoverShown(m_hoveredCorner == button);
    }
}

} // namespace ferrick::hub
