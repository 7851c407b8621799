#pragma once

#include "FerrickDesign/DSControlPaint.h"
#include "FerrickDesign/DesignEnvironment.h"

#include <QAbstractButton>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

class QMenu;

namespace ferrick::design {

/// The chip's face as a painter helper: optional symbol (11 points), the text
/// (13 points, one line, elided), the up-and-down chevron (9 points), 4
/// apart, 8 points of padding, on a style-shaped fill (design radius 6).
namespace DSMenuChipLabel {
void paint(QPainter &painter, const QRectF &rect, const QString &text, const std::optional<QString> &icon,
           bool fixedWidth, bool isHovering, bool isEnabled, const DesignEnvironment &environment);
/// The natural width of a face without a fixed width.
double naturalWidth(const QString &text, const std::optional<QString> &icon, const DesignEnvironment &environment);
} // namespace DSMenuChipLabel

/// The kit's pop-up chooser: a chip showing the current value that opens a
/// menu on click. The menu is the caller's (`menu()`), or, for the picker
/// form, a single-choice list of options with a check mark beside the one
/// equal to the selection. The menu opens with its checked entry highlighted. The chip shows the caller's `text`; the caller
/// updates it after a choice. A caller that fills its menu only when it is
/// wanted does so on `menuRequested`: a chip with an empty menu opens
/// nothing. Hover changes only the fill; disabled ignores hover and cannot
/// open.
class DSMenuChip final : public QAbstractButton
{
    Q_OBJECT

public:
    struct Paints {
        DSControlPaint fill = DSControlPaint::Elevated;
        DSControlPaint text = DSControlPaint::Text;
        DSControlPaint glyph = DSControlPaint::TextSecondary;
        bool operator==(const Paints &) const = default;
    };

    static constexpr double gap = 4;
    static constexpr double horizontalPadding = 8;
    static constexpr double chipHeight = 24;
    static constexpr double cornerRadius = 6; ///< a design radius, scaled by the style
    static constexpr double iconSize = 11;
    static constexpr double chevronSize = 9;

    /// Hover turns `elevated` into `border`; disabled is muted and ignores hover. Pure.
    static Paints paints(bool isHovering, bool isEnabled);

    /// A chip over a menu the caller fills through `menu()`.
    DSMenuChip(const QString &text, std::optional<QString> icon = std::nullopt,
               std::optional<double> width = std::nullopt, QWidget *parent = nullptr);
    /// The picker form: `title` names the choice (not shown), `valueText` is shown.
    DSMenuChip(const QString &title, const QString &valueText, std::vector<std::pair<QVariant, QString>> options,
               QVariant selection, std::optional<QString> icon = std::nullopt,
               std::optional<double> width = std::nullopt, QWidget *parent = nullptr);
    ~DSMenuChip() override;

    QMenu *menu() const { return m_menu; }
    bool isHovering() const { return m_hovering; }
    QVariant selection() const { return m_selection; }
    /// Marks `value` in the picker's menu (no signal).
    void setSelection(const QVariant &value);
    /// Shows a new value text (the picker form's caller passes the chosen value's text).
    void setValueText(const QString &text);
    /// The picker form: the option with `value` was chosen (what a menu click does).
    void choose(const QVariant &value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    /// The picker form: an option was chosen.
    void selectionChosen(const QVariant &value);
    /// A click asks for the menu; sent before the chip looks whether the menu
    /// holds anything, so it can be filled now.
    void menuRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void openMenu();
    void syncChecks();

    std::optional<QString> m_icon;
    std::optional<double> m_width;
    QMenu *m_menu;
    std::vector<std::pair<QVariant, QString>> m_options;
    QVariant m_selection;
    bool m_hovering = false;
};

} // namespace ferrick::design
