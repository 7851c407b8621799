#pragma once

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/ThemeModel.h"

#include "FerrickDesign/DSLabelLook.h"

#include <QFont>
#include <QMargins>

#include <optional>
#include <vector>

namespace ferrick::settings {

/// A line of text on a settings page in a kit font and ink, following the
/// design environment it is shown in (theme changes repaint it). Wraps by
/// default; `selectable` lets a person select and copy the text.
class SettingsLabel final : public design::DSLabel
{
    Q_OBJECT

public:
    SettingsLabel(const QString &text, design::DSFontSpec font, design::DSInkRole ink, bool selectable = false,
                  QWidget *parent = nullptr);
    ~SettingsLabel() override;

    design::DSInkRole ink() const { return m_ink; }
    void setInk(design::DSInkRole ink);
    /// Draws in the accent tint instead of the ink (links, suggestions).
    void setAccentTint(bool tint);
    /// Draws in a colour of the theme instead of the ink (e.g. success); none: the ink.
    void setThemeColor(std::optional<design::ThemeToken> token);

    /// The height the wrapped text needs at `width`, measured once for each
    /// width while the text, font and margins stay the same (see m_heights).
    int heightForWidth(int width) const override;
    /// A selectable wrapped label is measured with the font, not by laying its
    /// document out at several trial widths (see the .cpp).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;

private:
    void applyDesign();

    /// What a measured height depends on besides the width.
    struct MeasureKey {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        bool operator==(const MeasureKey &) const = default;
    };
    MeasureKey measureKey() const;
    /// Forgets the measures when what they depend on changed.
    void refreshMeasures() const;
    /// Selectable text lives in a text document, where each measure costs a
    /// layout of the whole text.
    bool measuresByFont() const;

    design::DSFontSpec m_font;
    design::DSInkRole m_ink;
    bool m_accentTint = false;
    std::optional<design::ThemeToken> m_themeColor;
    /// Heights for the last few widths. A selectable or long label lays its
    /// whole document out twice per measure, and the page's layout measures
    /// every label again whenever any row in it shows or hides: for a licence
    /// of some thousand characters that was a frozen hub for a moment.
    mutable MeasureKey m_measuredFor;
    mutable std::vector<std::pair<int, int>> m_heights;
    mutable std::optional<QSize> m_sizeHint;
    mutable std::optional<QSize> m_minimumSizeHint;
};

} // namespace ferrick::settings
