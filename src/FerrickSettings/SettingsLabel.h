#pragma once

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/ThemeModel.h"

#include "FerrickDesign/DSLabelLook.h"

#include <optional>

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

protected:
    bool event(QEvent *event) override;

private:
    void applyDesign();

    design::DSFontSpec m_font;
    design::DSInkRole m_ink;
    bool m_accentTint = false;
    std::optional<design::ThemeToken> m_themeColor;
};

} // namespace ferrick::settings
