#pragma once

#include "FerrickApp/permissions/PermissionText.h"

#include <QWidget>

namespace ferrick::app {

/// A short state word on a capsule tinted with its colour (fill 14 %,
/// outline 35 %), at its natural size, never truncated.
class PermissionStatePill final : public QWidget
{
    Q_OBJECT

public:
    explicit PermissionStatePill(QWidget *parent = nullptr);
    void setState(const QString &text, PermissionText::Ink ink);
    QString text() const { return m_text; }
    QColor color() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    PermissionText::Ink m_ink;
};

} // namespace ferrick::app
