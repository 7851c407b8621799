/*
 * Shows one row for each section and turns clicks and the Up and Down keys into calls of
 * m_onSelect. Neither moves the selection here: the owner answers with setSelection(). That call
 * and each change of hover end in applyFills(), which works out the rows' fills and the accessible
 * value from m_selection and m_hovered.
 */
#include "FerrickSettings/SettingsSidebar.h"

#include "FerrickDesign/DSKit.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace ferrick::settings {

SettingsSidebar::SettingsSidebar(std::vector<hub::SettingsSection> sections, hub::SettingsSection selection,
                                 std::function<void(hub::SettingsSection)> onSelect, QWidget *parent)
    : QWidget(parent)
    , m_sections(std::move(sections))
    , m_selection(selection)
    , m_onSelect(std::move(onSelect))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Settings sections"));
    setFixedWidth(SettingsSidebarRow::width);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The rows follow the order of m_sections, which step() walks too, so the arrow keys move as
    // the eye does.
    for (const auto &[section, press] : presses(m_sections, m_onSelect)) {
        auto *row = new SettingsSidebarRow(section);
        connect(row, &QAbstractButton::clicked, this, press);
        row->onHover = [this, section = section](bool entered) { hover(section, entered); };
        column->addWidget(row);
        m_rows.push_back(row);
    }
    column->addStretch(1);
    applyFills();
}

SettingsSidebar::~SettingsSidebar() = default;

// Each press holds its own copy of onSelect and its section, so it outlives the arguments. An
// empty onSelect makes the press do nothing.
std::vector<std::pair<hub::SettingsSection, std::function<void()>>>
SettingsSidebar::presses(const std::vector<hub::SettingsSection> &sections,
                         const std::function<void(hub::SettingsSection)> &onSelect)
{
    std::vector<std::pair<hub::SettingsSection, std::function<void()>>> result;
    for (const hub::SettingsSection section : sections)
        result.emplace_back(section, [onSelect, section] {
            if (onSelect)
                onSelect(section);
        });
    return result;
}

SettingsSidebarRowFill SettingsSidebar::fillFor(hub::SettingsSection row, hub::SettingsSection selection,
                                                std::optional<hub::SettingsSection> hovered)
{
    if (row == selection)
        return SettingsSidebarRowFill::Selected;
    // An empty `hovered` equals no section, so without a hover this fails for each row.
    if (hovered == row)
        return SettingsSidebarRowFill::Hover;
    return SettingsSidebarRowFill::None;
}

hub::SettingsSection SettingsSidebar::step(const std::vector<hub::SettingsSection> &sections,
                                           hub::SettingsSection selection, int by)
{
    // With an empty list the upper bound of the clamp below would be -1, and there would be
    // nothing to index.
    if (sections.empty())
        return selection;
    const auto found = std::find(sections.begin(), sections.end(), selection);
    const long index = found == sections.end() ? 0 : long(found - sections.begin());
    // Stops at the ends instead of wrapping: of three sections, index 2 and a step of 1 give 3,
    // clamped to 2. A selection that is not listed counts as index 0, so Down from it reaches
    // index 1.
    const long next = std::clamp(index + by, 0L, long(sections.size()) - 1);
    return sections[std::size_t(next)];
}

void SettingsSidebar::setSelection(hub::SettingsSection selection)
{
    m_selection = selection;
    applyFills();
}

SettingsSidebarRow *SettingsSidebar::row(hub::SettingsSection section) const
{
    for (SettingsSidebarRow *row : m_rows) {
        if (row->section() == section)
            return row;
    }
    return nullptr;
}

void SettingsSidebar::hover(hub::SettingsSection section, bool entered)
{
    // Leaving a row clears the hover only while it is still that row's, so a
    // late exit from the previous row never clears the next one.
    if (entered)
        m_hovered = section;
    else if (m_hovered == section)
        m_hovered.reset();
    applyFills();
}

void SettingsSidebar::applyFills()
{
    QString shown;
    for (SettingsSidebarRow *row : m_rows) {
        row->setFill(fillFor(row->section(), m_selection, m_hovered));
        if (row->section() == m_selection)
            shown = row->text();
    }
    // The sidebar is the Tab stop (Up and Down choose a section): a screen
    // reader meets a list whose value is the section shown.
    design::DSKit::setAccessibleValue(this, QAccessible::List, shown);
}

void SettingsSidebar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        // At either end this reports the section already selected once more; the settings panel
        // ignores such a choice.
        if (m_onSelect)
            m_onSelect(step(m_sections, m_selection, event->key() == Qt::Key_Up ? -1 : 1));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsSidebar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Takes the focus at each show, so the arrow keys work without a click or Tab first.
    setFocus(Qt::OtherFocusReason);
}

} // namespace ferrick::settings
