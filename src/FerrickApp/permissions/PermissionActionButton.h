#pragma once

#include "FerrickApp/permissions/PermissionText.h"
#include "FerrickDesign/DSPressableButton.h"

namespace ferrick::app {

/// The Permissions tab's small action: its title in the tint on one line, on
/// the style's small (`sm`) shape filled with the tint at 14 % and outlined
/// at 40 %. The kit's press feedback shrinks and dims it, eased into and out
/// of the press.
class PermissionActionButton final : public design::DSPressableButton
{
    Q_OBJECT

public:
    explicit PermissionActionButton(QWidget *parent = nullptr);
    /// Title, tint, what assistive technologies read, and the hint (also the tooltip).
    void setAction(const QString &title, PermissionText::Ink tint, const QString &accessibleName,
                   const QString &hint);
    QColor tint() const;
    QSize sizeHint() const override;

private:
    void paintFace(QPainter &painter, const QRectF &rect, const design::DesignEnvironment &env) const;

    PermissionText::Ink m_tint;
};

} // namespace ferrick::app
