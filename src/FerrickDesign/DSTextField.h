#pragma once

#include "FerrickDesign/DSControlPaint.h"

#include <QWidget>

#include <functional>

class QLineEdit;

namespace ferrick::design {

/// The single-line text input: 28 points high on a style-shaped plate
/// (design radius 8) of `elevated`, with an inside outline that is `control`
/// at rest, `focus` and 2 points wide while editing, `danger` while the owner
/// marks the text wrong, `border` when disabled (1 point even with focus).
/// Shows the placeholder when empty (also its accessibility name); Return
/// calls `onSubmit` without changing the text.
class DSTextField final : public QWidget
{
    Q_OBJECT

public:
    struct Paints {
        DSControlPaint fill = DSControlPaint::Elevated;
        DSControlPaint text = DSControlPaint::Text;
        DSControlPaint placeholder = DSControlPaint::TextSecondary;
        DSControlPaint outline = DSControlPaint::Control;
        bool operator==(const Paints &) const = default;
    };

    static constexpr double fieldHeight = 28;
    static constexpr double horizontalPadding = 8;
    static constexpr double cornerRadius = 8;

    /// First match wins: disabled, error, focused, otherwise. Pure.
    static Paints paints(bool isFocused, bool hasError, bool isEnabled);
    /// 2 when focused, else 1.
    static double outlineWidth(bool isFocused);

    DSTextField(const QString &placeholder, const QString &text = {}, bool hasError = false,
                std::function<void()> onSubmit = {}, QWidget *parent = nullptr);
    ~DSTextField() override;

    QString text() const;
    void setText(const QString &text);
    bool hasError() const { return m_hasError; }
    void setHasError(bool hasError);
    bool isEditing() const;
    QLineEdit *lineEdit() const { return m_edit; }
    /// Leaves the focused outline to the owner, who draws its own over the
    /// field: the outline then stays the resting one while editing.
    void setOwnerDrawsFocusOutline(bool ownerDraws);
    /// Puts `view` (a search symbol, say) before the text, 6 points from it;
    /// the field owns it.
    void setLeading(QWidget *view);
    QSize sizeHint() const override;

Q_SIGNALS:
    /// The text changed by editing.
    void textEdited(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyPaints();

    QLineEdit *m_edit;
    bool m_hasError;
    std::function<void()> m_onSubmit;
    bool m_ownerDrawsFocusOutline = false;
};

} // namespace ferrick::design
