#pragma once

#include "FerrickDesign/StyleTokens.h"
#include "FerrickDesign/ThemeModel.h"

#include <QWidget>

namespace ferrick::design {

/// A 76 × 50 miniature of a panel under a style: the style's effective
/// colours for the current theme, its corner kind and half its medium radius,
/// "Aa" in its title face, and its button (on a lip in plinth styles). The
/// tile's own outline stays round with radius 8.
class StyleTile final : public QWidget
{
    Q_OBJECT

public:
    struct Paints {
        std::uint32_t field = 0, plate = 0, ink = 0, button = 0, buttonLabel = 0, ring = 0;
        bool hasLip = false;
        bool operator==(const Paints &) const = default;
    };

    static Paints paints(StyleKey style, ThemeKey theme, ThemeVariant variant);
    /// The family of the style's title role.
    static DSFontFamily titleFamily(StyleKey style);
    /// Half the style's scaled medium radius.
    static double faceRadius(StyleKey style);
    /// The button colour darkened by 0.1436 OKLab lightness (target clamped 0.01…0.99).
    static std::uint32_t lipColor(std::uint32_t button);

    StyleTile(StyleKey style, ThemeKey theme, ThemeVariant variant, const QString &name, bool isSelected,
              QWidget *parent = nullptr);
    ~StyleTile() override;

    bool isSelected() const { return m_selected; }
    /// What the tile previews (the current theme and variant) and whether its
    /// style is the chosen one, changed in place.
    void setPreview(ThemeKey theme, ThemeVariant variant, bool isSelected);
    QRectF faceRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StyleKey m_style;
    ThemeKey m_theme;
    ThemeVariant m_variant;
    QString m_name;
    bool m_selected;
};

} // namespace ferrick::design
