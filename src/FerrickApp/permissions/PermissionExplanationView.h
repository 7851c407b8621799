#pragma once

#include "FerrickDesign/DSTint.h"

#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace ferrick::design {
class DSButton;
}

namespace ferrick::app {

class PermissionText;

/// The shape every permission explanation shares: an icon tile, a heading
/// (given focus when the view appears), a body, and two buttons of which the
/// primary one answers Return and the secondary one Escape. A button calls its
/// function once per press and does nothing else. Drawn on the theme's
/// container colour, 20 points in on every side, at a fixed width.
class PermissionExplanationView : public QWidget
{
    Q_OBJECT

public:
    enum class ButtonLayout { Row, Stack };

    design::DSButton *primaryButton() const { return m_primary; }
    design::DSButton *secondaryButton() const { return m_secondary; }
    PermissionText *heading() const { return m_heading; }
    PermissionText *body() const { return m_body; }

protected:
    PermissionExplanationView(const QString &symbol, std::optional<design::DSTint> tint, const QString &heading,
                              const QString &body, int width, QWidget *parent);
    /// The column's extra item under the body (the guidance's steps).
    void addDetail(QWidget *detail);
    /// Row: secondary then primary, side by side; Stack: primary over secondary.
    void setButtons(const QString &primary, std::function<void()> onPrimary, const QString &secondary,
                    std::function<void()> onSecondary, ButtonLayout layout);

    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QVBoxLayout *m_column = nullptr;
    QVBoxLayout *m_stack = nullptr;
    PermissionText *m_heading = nullptr;
    PermissionText *m_body = nullptr;
    design::DSButton *m_primary = nullptr;
    design::DSButton *m_secondary = nullptr;
};

} // namespace ferrick::app
