#pragma once

#include <QWidget>

namespace ferrick::settings {

/// A 1-point rule across a settings page in the border colour.
class SettingsDivider final : public QWidget
{
public:
    explicit SettingsDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ferrick::settings
