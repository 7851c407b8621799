#pragma once

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DesignEnvironment.h"
#include "FerrickDesign/ThemeModel.h"

#include <QLabel>

namespace ferrick::design {

/// Gives `label` the design's look for `spec` in the environment's style, as
/// the kit's painted texts have it: the style's face; its text case (upper
/// case where the style asks, a path or file name keeping its own, see
/// DSKit::displayText), applied to the text given with setLabelText or, when
/// the caller set it itself, to the label's text; figures of equal width for
/// a spec with digits (drawn so by a DSLabel); and the theme colour `colour`.
/// Call again when the environment changes: the text then shows in the new
/// style's case.
void applyLabelLook(QLabel *label, const DSFontSpec &spec, ThemeToken colour, const DesignEnvironment &environment);

/// Shows `text` on `label` in the case of its look; `elide` other than
/// ElideNone cuts it with "…" to the label's width, measured as it is drawn
/// (figures of equal width at the tail). The text is kept, so a later look
/// shows it again in that look's case. This is the one way a kit label's text
/// changes: a QLabel::setText after the look leaves the text in the case it
/// was given (DSLabel::setText comes here). While the shown text differs from
/// the text given (upper case), assistive technologies read the text given,
/// unless the caller named the label itself.
void setLabelText(QLabel *label, const QString &text, Qt::TextElideMode elide);
/// setLabelText keeping the elide mode the label was last shown with (none at first).
void setLabelText(QLabel *label, const QString &text);

/// Whether the text last shown with setLabelText had to be cut to fit.
bool isLabelTextCut(const QLabel *label);

/// The text last given to the label (setLabelText or the caller's own
/// setText), in its own case.
QString labelSourceText(const QLabel *label);

/// A label of the kit: a QLabel whose look (applyLabelLook) may ask for
/// figures of equal width, which it then draws and measures on one line with
/// each digit in a cell as wide as the widest (Qt cannot switch a font's
/// tabular figures on), so a running clock keeps its width.
class DSLabel : public QLabel
{
    Q_OBJECT

public:
    explicit DSLabel(QWidget *parent = nullptr);
    explicit DSLabel(const QString &text, QWidget *parent = nullptr);

    /// Shows `text` through setLabelText (in the look's case, cut as the
    /// label was last asked to). Hides QLabel::setText, so every label of the
    /// kit and of the views built on it changes its text through the kit.
    void setText(const QString &text);
    /// An empty text, through the same path.
    void clear() { setText(QString()); }

    /// Whether the look asks for figures of equal width.
    bool hasEqualWidthDigits() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ferrick::design
