#pragma once

#include "FerrickApp/permissions/PermissionText.h"

#include <QAbstractButton>

namespace ferrick::app {

/// The Permissions tab's small action: its title in the tint on one line, on
/// a small rounded rectangle filled with the tint at 14 % and outlined at 40 %.
class PermissionActionButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PermissionActionButton(QWidget *parent = nullptr);
    /// Title, tint, what assistive technologies read, and the hint (also the tooltip).
    void setAction(const QString &title, PermissionText::Ink tint, const QString &accessibleName,
                   const QString &hint);
    QColor tint() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PermissionText::Ink m_tint;
};

} // namespace ferrick::app
