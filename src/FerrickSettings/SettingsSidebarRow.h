#pragma once

#include "FerrickHub/SettingsSection.h"

#include <QAbstractButton>

#include <functional>

namespace ferrick::settings {

/// How a sidebar row is filled.
enum class SettingsSidebarRowFill { None, Hover, Selected };

/// One row of the settings sidebar: the section's symbol and title on a
/// rounded fill (clear, the raised colour at 45 % while hovered, opaque while
/// selected). Spoken as the title followed by " settings".
class SettingsSidebarRow final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int width = 168;
    static constexpr int height = 28;

    SettingsSidebarRow(hub::SettingsSection section, QWidget *parent = nullptr);
    ~SettingsSidebarRow() override;

    hub::SettingsSection section() const { return m_section; }
    SettingsSidebarRowFill fill() const { return m_fill; }
    void setFill(SettingsSidebarRowFill fill);
    /// Told true when the pointer enters the row and false when it leaves.
    std::function<void(bool)> onHover;

    QSize sizeHint() const override { return {width, height}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    hub::SettingsSection m_section;
    SettingsSidebarRowFill m_fill = SettingsSidebarRowFill::None;
};

} // namespace ferrick::settings
