#pragma once

#include <QWidget>

#include <optional>

namespace ferrick::settings {

/// An application's 16 × 16 icon: the desktop entry's icon (a theme icon name
/// or a file path), or the dashed "app" symbol in the secondary ink when the
/// entry has none or it cannot be loaded.
class AppIconView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int side = 16;

    explicit AppIconView(const std::optional<QString> &icon, QWidget *parent = nullptr);
    ~AppIconView() override;

    /// Whether the fallback symbol is drawn.
    bool showsFallback() const { return m_pixmap.isNull(); }
    /// The icon as a pixmap for a menu entry (null for the fallback).
    static QPixmap pixmap(const std::optional<QString> &icon);

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_pixmap;
};

} // namespace ferrick::settings
