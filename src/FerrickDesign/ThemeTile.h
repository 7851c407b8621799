#pragma once

#include "FerrickDesign/ThemePalette.h"

#include <QWidget>

namespace ferrick::design {

/// A 76 × 50 miniature of a panel in a theme's own colours (the table
/// palette, whatever the style), its name under it, and a radius-12 ring
/// when it is the current theme. Draws only; the settings section wraps it
/// in a button.
class ThemeTile final : public QWidget
{
    Q_OBJECT

public:
    struct Paints {
        std::uint32_t field = 0, plate = 0, line = 0, subline = 0, button = 0, switchTrack = 0, outline = 0, ring = 0;
        bool operator==(const Paints &) const = default;
    };

    static constexpr QSize tileSize{76, 50};
    static constexpr double gap = 10;
    static constexpr double ringOffset = 2;
    static constexpr double ringWidth = 2;
    static constexpr double cornerRadius = 8;
    static constexpr double facePadding = 4;
    static constexpr double nameSpacing = 6;

    static Paints paints(const ThemePalette &palette);

    ThemeTile(ThemeKey theme, ThemeVariant variant, const QString &name, bool isSelected, QWidget *parent = nullptr);
    ~ThemeTile() override;

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    /// The variant previewed (the mode in effect), changed in place.
    void setVariant(ThemeVariant variant);
    /// The face's rectangle inside the widget.
    QRectF faceRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeKey m_theme;
    ThemeVariant m_variant;
    QString m_name;
    bool m_selected;
};

/// Paints the name line and ring shared by both tiles.
namespace TileChrome {
void paint(QPainter &painter, const QWidget *tile, const QRectF &face, const QString &name, bool isSelected,
           std::uint32_t ring);
double nameHeight(const QWidget *tile);
} // namespace TileChrome

} // namespace ferrick::design
