/*
 * Shows the available features as a list of rows that open their tabs. The model's notifications
 * lead to a rebuild when the visible features differ from those shown, and the rebuild keeps
 * m_shown and m_rows parallel, so one index serves both. Keyboard focus stays on the tab itself
 * while m_focus holds the chosen row; setFocusState passes that choice on to the rows, which draw
 * it. Keys go through HubKeyboard, whose outcome moves the choice, opens a tab or dismisses the
 * panel, while clicks select the tab directly.
 */
#include "FerrickHub/OverviewTab.h"

#include "FerrickHub/HubKeyboard.h"
#include "FerrickHub/HubListRows.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/HubScrollArea.h"
#include "FerrickHub/ModuleAvailabilityStore.h"

#include "FerrickDesign/DSEmptyState.h"
#include "FerrickDesign/DSFocusReveal.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QKeyEvent>
#include <QTimer>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace ferrick::hub {

namespace {

constexpr double titleBlurbSpacing = 2;
constexpr double symbolSize = 15;

design::DSStyledFont titleFont(const QWidget *w)
{
    return design::DSKit::font(design::DSFont::text(13, design::DSWeight::medium), design::DesignScope::environment(w));
}

design::DSStyledFont blurbFont(const QWidget *w)
{
    return design::DSKit::font(design::DSFont::text(11, design::DSWeight::regular), design::DesignScope::environment(w));
}

// What is left beside the icon column and its gap: a 320-wide row leaves 292 for text. The floor
// of 1 keeps the wrapping width positive in a row narrower than 28.
double textColumnWidth(int rowWidth)
{
    return std::max(1.0, rowWidth - OverviewRow::iconWidth - OverviewRow::spacing);
}

QRectF blurbBounds(const design::DSStyledFont &font, double width, const QString &text)
{
    return design::DSKit::wrappedTextBounds(font, width, text);
}

} // namespace

OverviewRow::OverviewRow(OverviewFeature feature, QWidget *parent)
    : QAbstractButton(parent)
    , m_feature(std::move(feature))
{
    // Clicking a row must not take the keyboard focus from the tab, which handles the arrow keys
    // for the whole list.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(m_feature.id() + QStringLiteral(": ") + m_feature.blurb());
    design::DSKit::setAccessibleValue(this, QAccessible::Button, QString());
}

OverviewRow::~OverviewRow() = default;

void OverviewRow::setFocused(bool focused)
{
    // setFocusState calls this on every row for each move, so rows whose state stays the same skip
    // the repaint and the accessibility update.
    if (m_focused == focused)
        return;
    m_focused = focused;
    design::DSKit::setAccessibleSelected(this, focused);
    update();
}

QSize OverviewRow::sizeHint() const
{
    // The blurb wraps, so the height depends on the width; 320 is assumed while the row has none.
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

int OverviewRow::heightForWidth(int width) const
{
    // Uses the same fonts, text column and spacings as paintEvent. Change the two together, or the
    // blurb is drawn in more or less room than was reserved. Rounding up keeps a fraction of a
    // pixel from being cut off the last line.
    const double title = design::DSKit::textSize(titleFont(this), m_feature.id()).height();
    const double blurb = blurbBounds(blurbFont(this), textColumnWidth(width), m_feature.blurb()).height();
    return int(std::ceil(2 * verticalPadding + title + titleBlurbSpacing + blurb));
}

bool OverviewRow::event(QEvent *event)
{
    // The fonts come from the environment, so a change can alter the row's height; this makes the
    // layout ask for it again.
    if (design::DSKit::isEnvironmentChange(event))
        updateGeometry();
    return QAbstractButton::event(event);
}

void OverviewRow::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_focused) {
        design::DSRoundedRectangle(design::DSRadiusRole::Md)
            .fill(env.themeColor(design::DSColor::elevated))
            .draw(painter, QRectF(rect()), env.styleTokens());
        // The tab holds the keyboard focus itself: its chosen row draws the ring.
        const QWidget *tab = parentWidget();
        // The row sits inside the scroll area's widgets, not directly in the tab, so the search
        // climbs until it meets the tab. A row used without one simply draws no ring.
        while (tab && !qobject_cast<const OverviewTab *>(tab))
            tab = tab->parentWidget();
        if (tab && design::DSKit::showsFocusRing(tab))
            design::DSKit::paintFocusRing(painter,
                                          design::dsClipPath(QRectF(rect()), env.styleTokens(), design::DSRadiusRole::Md),
                                          env, env.themeColor(design::DSColor::elevated));
    }
    const design::DSStyledFont title = titleFont(this);
    const double titleHeight = design::DSKit::textSize(title, m_feature.id()).height();
    // Centres the symbol in its column, (20 - 15) / 2 = 2.5 from the left, and on the title line
    // rather than on the whole row. A title 17 high puts its top at 6 + 1 = 7.
    const QRectF icon((iconWidth - symbolSize) / 2, verticalPadding + (titleHeight - symbolSize) / 2, symbolSize, symbolSize);
    design::DSSymbolCatalogue::paint(painter, icon, HubTabs::icon(m_feature.tab), env.themeColor(design::DSColor::text));
    const double x = iconWidth + spacing;
    const double textWidth = textColumnWidth(width());
    design::DSKit::drawText(painter, QRectF(x, verticalPadding, textWidth, titleHeight), title, m_feature.id(),
                            env.themeColor(design::DSColor::text));
    const design::DSStyledFont blurb = blurbFont(this);
    const QRectF blurbRect(x, verticalPadding + titleHeight + titleBlurbSpacing, textWidth,
                           blurbBounds(blurb, textWidth, m_feature.blurb()).height());
    design::DSKit::drawWrappedText(painter, blurbRect, blurb, m_feature.blurb(),
                                   env.themeColor(design::DSColor::textSecondary));
}

OverviewTab::OverviewTab(HubPanelModel &model, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_onDismiss(std::move(onDismiss))
    , m_list(new QWidget)
    , m_listLayout(new QVBoxLayout(m_list))
{
    setFocusPolicy(Qt::StrongFocus);
    // The tab is one Tab stop: a list of the tools, its rows chosen with the arrows.
    setAccessibleName(QStringLiteral("Overview"));
    design::DSKit::setAccessibleValue(this, QAccessible::List, QString());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The heading is made first: assistive technologies read children in the order they were made.
    layout->addWidget(new design::DSPageHeader(QStringLiteral("Overview"), nullptr, this));
    m_scroll = new HubScrollArea(this);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(4);
    // With no row chosen yet, the keyboard focus ring goes round the list.
    m_list->installEventFilter(this);
    m_scroll->setPage(m_list);
    layout->addWidget(m_scroll, 1);
    // Comparing with the rows on show leaves them in place when the model reports a change that
    // does not affect this list.
    m_modelSubscription = m_model.observe([this] {
        if (visibleFeatures() != m_shown)
            rebuildRows();
    });
    rebuildRows();
}

OverviewTab::~OverviewTab() = default;

std::vector<OverviewFeature> OverviewTab::visibleFeatures() const
{
    // With no availability store nothing counts as switched off, and presence alone decides.
    const HubModuleSet off = m_model.moduleAvailability() ? m_model.moduleAvailability()->off() : HubModuleSet();
    return OverviewFeatureList::visible(off, m_model.features());
}

void OverviewTab::rebuildRows()
{
    HubListRows::removeAllLater(*m_listLayout);
    // These are plain pointers to the widgets just removed from the layout, so they are dropped
    // before anything can use them again.
    m_rows.clear();
    m_empty = nullptr;
    m_shown = visibleFeatures();
    for (const OverviewFeature &feature : m_shown) {
        auto *row = new OverviewRow(feature, m_list);
        // The handler captures the tab by value because m_shown, which feature refers to, is
        // replaced at the next rebuild.
        const HubTab tab = feature.tab;
        connect(row, &QAbstractButton::clicked, this, [this, tab] { m_model.selectTab(tab); });
        m_listLayout->addWidget(row);
        m_rows.push_back(row);
    }
    if (m_rows.empty()) {
        m_empty = new design::DSEmptyState(QStringLiteral("square.grid.2x2"),
                                           QStringLiteral("No tools are available yet."), m_list);
        m_listLayout->addWidget(m_empty);
    }
    design::DSScrollEdgeFadeModifier::addEndAir(m_list, m_listLayout);
    // The stretch comes last and takes up the spare height, which keeps a short list at the top.
    m_listLayout->addStretch(1);
    // The chosen index was made for the old rows, so it is fitted to the new count. This also
    // marks the fresh row widgets, which start out unfocused.
    setFocusState(m_focus.reclamped(int(m_rows.size())));
}

void OverviewTab::setFocusState(const HubCellFocus &focus)
{
    m_focus = focus;
    // The list's own ring depends on whether a row is chosen, so the list is repainted along with
    // the rows.
    m_list->update();
    // An empty index compares unequal to every number, so with no choice all rows are cleared.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setFocused(m_focus.index == int(i));
    if (m_focus.index && *m_focus.index < int(m_rows.size()))
        design::DSFocusReveal::reveal(m_rows[std::size_t(*m_focus.index)]);
}

void OverviewTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocusState(m_focus.reclamped(int(m_rows.size())));
    setFocus(Qt::OtherFocusReason);
    // The window may take the keyboard only after it is shown (the hub opened
    // again on this tab): the list takes it then, so the arrows answer at once.
    QTimer::singleShot(0, this, [this] {
        // The tab may have been hidden again before the timer fires. Passing this as the timer's
        // context drops the call if the tab is destroyed first.
        if (isVisible())
            setFocus(Qt::OtherFocusReason);
    });
}

void OverviewTab::focusInEvent(QFocusEvent *event)
{
    design::DSKit::noteFocusIn(this, event);
    m_list->update();
    // The rows read the tab's focus when they paint but receive no focus event themselves, so they
    // are repainted from here and from focusOutEvent.
    for (OverviewRow *row : m_rows)
        row->update();
    QWidget::focusInEvent(event);
}

void OverviewTab::focusOutEvent(QFocusEvent *event)
{
    m_list->update();
    for (OverviewRow *row : m_rows)
        row->update();
    QWidget::focusOutEvent(event);
}

bool OverviewTab::eventFilter(QObject *watched, QEvent *event)
{
    // Once a row is chosen it draws the ring itself, so the list draws one just while there is no
    // choice.
    if (watched == m_list && event->type() == QEvent::Paint && !m_rows.empty() && !m_focus.index
        && design::DSKit::showsFocusRing(this)) {
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        QPainter painter(m_list);
        painter.setRenderHint(QPainter::Antialiasing);
        // The list can be taller than the scroll area; using its visible part keeps the whole ring
        // in view.
        const QRectF shown = m_list->visibleRegion().boundingRect();
        design::DSKit::paintFocusRing(painter, design::dsClipPath(shown, env.styleTokens(), design::DSRadiusRole::Md),
                                      env);
    }
    // The paint event is passed on rather than consumed, so the list still gets its normal
    // painting.
    return QWidget::eventFilter(watched, event);
}

void OverviewTab::keyPressEvent(QKeyEvent *event)
{
    // Qt marks keypad keys, and on macOS the arrow keys as well, with KeypadModifier. Removing it
    // lets them match like the plain keys.
    const auto key = HubKeyboard::key(event->key(), event->modifiers() & ~Qt::KeypadModifier);
    if (!key) {
        // An ignored key event goes on to the parent widget, so keys this list has no use for can
        // still work elsewhere.
        event->ignore();
        return;
    }
    const HubCellFocus focus = m_focus.reclamped(int(m_rows.size()));
    const HubKeyboardOutcome outcome = HubKeyboard::resolve(*key, focus);
    // Stored before the outcome is examined, so an index that no longer fits is corrected even
    // when the key moves nothing.
    setFocusState(focus);
    if (const auto *move = std::get_if<HubKeyboardOutcome::Move>(&outcome.value)) {
        setFocusState(move->focus);
    } else if (const auto *activate = std::get_if<HubKeyboardOutcome::Activate>(&outcome.value)) {
        // The index was resolved against the number of rows, and rebuildRows adds one row per
        // entry of m_shown, so it names the same feature here.
        m_model.selectTab(m_shown[std::size_t(activate->index)].tab);
    } else if (std::holds_alternative<HubKeyboardOutcome::Dismiss>(outcome.value)) {
        if (m_onDismiss)
            m_onDismiss();
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace ferrick::hub
