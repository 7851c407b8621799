#pragma once

#include "FerrickSettings/SettingsSidebarRow.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace ferrick::settings {

/// The settings page's column of sections, 168 points wide, 2 points between
/// rows. A click or the Up and Down arrows (while it has focus; no
/// wrap-around) ask `onSelect` for a section; it takes focus when shown.
class SettingsSidebar final : public QWidget
{
    Q_OBJECT

public:
    SettingsSidebar(std::vector<hub::SettingsSection> sections, hub::SettingsSection selection,
                    std::function<void(hub::SettingsSection)> onSelect, QWidget *parent = nullptr);
    ~SettingsSidebar() override;

    /// One press per section, in order; each asks `onSelect` for its own section.
    static std::vector<std::pair<hub::SettingsSection, std::function<void()>>>
    presses(const std::vector<hub::SettingsSection> &sections, const std::function<void(hub::SettingsSection)> &onSelect);
    /// The fill of a row: selected first, then hovered, else none. Pure.
    static SettingsSidebarRowFill fillFor(hub::SettingsSection row, hub::SettingsSection selection,
                                          std::optional<hub::SettingsSection> hovered);
    /// The section the arrow key leads to from `selection` (the first when it
    /// is not listed), clamped to the ends. Pure.
    static hub::SettingsSection step(const std::vector<hub::SettingsSection> &sections,
                                     hub::SettingsSection selection, int by);

    hub::SettingsSection selection() const { return m_selection; }
    void setSelection(hub::SettingsSection selection);
    std::optional<hub::SettingsSection> hoveredRow() const { return m_hovered; }
    const std::vector<SettingsSidebarRow *> &rows() const { return m_rows; }
    SettingsSidebarRow *row(hub::SettingsSection section) const;
    /// The pointer entered (true) or left (false) a row.
    void hover(hub::SettingsSection section, bool entered);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyFills();

    std::vector<hub::SettingsSection> m_sections;
    hub::SettingsSection m_selection;
    std::function<void(hub::SettingsSection)> m_onSelect;
    std::optional<hub::SettingsSection> m_hovered;
    std::vector<SettingsSidebarRow *> m_rows;
};

} // namespace ferrick::settings
