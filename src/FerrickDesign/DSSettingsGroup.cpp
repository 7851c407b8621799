/*
 * Stacks rows in a vertical layout and shows a thin rule above a row only while that row and some
 * row before it are shown. m_entries lists the rows in layout order, each with the rule that sits
 * directly above it, or null, so entries and layout must change together. Adding, moving,
 * removing, hiding or showing a row ends in updateRules(), which works out all the rules again.
 */
#include "FerrickDesign/DSSettingsGroup.h"

#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DesignScope.h"

#include <QChildEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace ferrick::design {

DSSettingsRule::DSSettingsRule(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    DSKit::setAccessibleValue(this, QAccessible::Separator, QString());
    DSKit::setAccessibilityHidden(this, true);
}

DSSettingsRule::~DSSettingsRule() = default;

void DSSettingsRule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DSInk::color(DSInkRole::Separator, DesignScope::environment(this)));
}

DSSettingsGroup::DSSettingsGroup(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

DSSettingsGroup::~DSSettingsGroup()
{
    // Rows still in the group are deleted later, by the QWidget destructor, when m_entries no
    // longer exists.
    for (const Entry &entry : m_entries)
        entry.row->removeEventFilter(this);
}

void DSSettingsGroup::addRow(QWidget *row)
{
    if (!row)
        return;
    // A row that can never have a row above it needs no rule.
    DSSettingsRule *rule = nullptr;
    if (!m_entries.empty()) {
        rule = new DSSettingsRule(this);
        m_layout->addWidget(rule);
    }
    m_layout->addWidget(row);
    m_entries.push_back({row, rule});
    // Hiding or showing a row happens on the row; the group hears it here.
    row->installEventFilter(this);
    updateRules();
}

// Moves a row that is already in the group, keeping its rule. The index is applied after the row
// has been taken out: with A, B, C, inserting A at 1 gives B, A, C.
void DSSettingsGroup::insertRow(int index, QWidget *row)
{
    if (!row)
        return;
    Entry entry{row, nullptr};
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.row == row; });
    if (it != m_entries.end()) {
        entry = *it;
        m_entries.erase(it);
        m_layout->removeWidget(row);
        if (entry.rule)
            m_layout->removeWidget(entry.rule);
    } else {
        row->installEventFilter(this);
    }
    // A row placed anywhere may come to have a row above it.
    if (!entry.rule)
        entry.rule = new DSSettingsRule(this);
    index = std::clamp(index, 0, int(m_entries.size()));
    // Entries with a rule take two layout places, others one. After A without a rule and B with
    // one, index 2 gives position 3 for the rule and 4 for the row.
    int position = 0;
    for (int i = 0; i < index; ++i)
        position += m_entries[size_t(i)].rule ? 2 : 1;
    m_layout->insertWidget(position, entry.rule);
    m_layout->insertWidget(position + 1, row);
    m_entries.insert(m_entries.begin() + index, entry);
    updateRules();
}

// The row ends up without a parent, so the caller has to delete it or give it a new one.
void DSSettingsGroup::removeRow(QWidget *row)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.row == row; });
    if (it == m_entries.end())
        return;
    row->removeEventFilter(this);
    m_layout->removeWidget(row);
    row->setParent(nullptr); // reported back through childEvent, which forgets it
    forget(row);
}

int DSSettingsGroup::rowCount() const
{
    // isHidden() reflects the row's own state, so the count does not depend on the group being on
    // screen.
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry &e) { return !e.row->isHidden(); }));
}

int DSSettingsGroup::ruleCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry &e) { return e.rule && !e.rule->isHidden(); }));
}

bool DSSettingsGroup::eventFilter(QObject *watched, QEvent *event)
{
    // These two events report a row's own hiding or showing, even while the group itself is not
    // visible.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        updateRules();
    return QWidget::eventFilter(watched, event);
}

void DSSettingsGroup::childEvent(QChildEvent *event)
{
    // A row deleted or given another parent leaves the group. Only the pointer
    // is compared: a row being deleted is no longer a whole widget here.
    if (event->type() == QEvent::ChildRemoved)
        forget(event->child());
    QWidget::childEvent(event);
}

void DSSettingsGroup::forget(QObject *row)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.row == row; });
    // Also ends the call when a rule is the removed child, or when the row was already forgotten.
    if (it == m_entries.end())
        return;
    DSSettingsRule *rule = it->rule;
    m_entries.erase(it);
    if (rule) {
        m_layout->removeWidget(rule);
        // Hidden at once, because deleteLater() waits for the event loop.
        rule->hide();
        rule->deleteLater();
    }
    updateRules();
}

void DSSettingsGroup::updateRules()
{
    // For rows hidden, shown, hidden, shown, only the fourth gets a visible rule.
    bool shownAbove = false;
    for (const Entry &entry : m_entries) {
        const bool shown = !entry.row->isHidden();
        if (entry.rule)
            entry.rule->setVisible(shown && shownAbove);
        shownAbove = shownAbove || shown;
    }
}

} // namespace ferrick::design
