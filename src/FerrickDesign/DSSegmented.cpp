/*
 * Lays out a row of buttons and draws the one whose value equals the control's selection as
 * selected. A click makes the cell call choose() on its control, which stores the value through
 * setSelection(), refreshes the cells and then emits the signal. Cells hold no selected flag: they
 * compare their option with the control's selection each time they are measured or painted. Each
 * cell takes its fill and label colours from paints(), while the control itself paints just the
 * outline.
 */
#include "FerrickDesign/DSSegmented.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignScope.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace ferrick::design {

namespace {
DSStyledFont cellFont(bool selected, const DesignEnvironment &env)
{
    return DSKit::font(DSFont::text(DSSegmented::labelSize, selected ? DSWeight::semibold : DSWeight::regular), env);
}
} // namespace

DSSegmented::Paints DSSegmented::paints(bool isSelected, bool isHovering, bool isEnabled, SelectionPaint selection)
{
    using P = DSControlPaint;
    if (!isEnabled)
        return isSelected ? Paints{P::Border, P::TextMuted, P::Border} : Paints{P::Clear, P::TextMuted, P::Border};
    if (selection == SelectionPaint::Ink) {
        if (isSelected)
            return {P::Text, P::Plate, P::Text};
        if (isHovering)
            return {P::Elevated, P::Text, P::Text};
        return {P::Clear, P::Text, P::Text};
    }
    if (isSelected)
        return {P::AccentFill, P::AccentOn, P::Control};
    if (isHovering)
        return {P::Elevated, P::Text, P::Control};
    return {P::Clear, P::TextSecondary, P::Control};
}

DSSegmentedCellButton::DSSegmentedCellButton(DSSegmented *control, DSSegmentedOption option)
    : QAbstractButton(control)
    , m_control(control)
    , m_option(std::move(option))
{
    setText(m_option.label);
    setAccessibleName(m_option.label);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(this, &QAbstractButton::clicked, this, [this] { m_control->choose(m_option.value); });
}

DSSegmentedCellButton::~DSSegmentedCellButton() = default;

// Values are compared, not positions: two options with equal values both show as selected, and a
// selection that matches no option leaves every cell unselected.
bool DSSegmentedCellButton::isSelected() const
{
    return m_control->selection() == m_option.value;
}

QSize DSSegmentedCellButton::sizeHint() const
{
    const QSizeF text = DSKit::textSize(cellFont(isSelected(), DesignScope::environment(this)), m_option.label);
    // A label 30.2 wide gives 30.2 + 20 = 50.2, rounded up to 51; the height is 24 - 2 * 2 = 20,
    // which leaves room for the control's inset above and below.
    return {int(std::ceil(text.width() + 2 * DSSegmented::cellHorizontalPadding)),
            int(DSSegmented::controlHeight - 2 * DSSegmented::cellInset)};
}

void DSSegmentedCellButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DSSegmentedCellButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void DSSegmentedCellButton::focusInEvent(QFocusEvent *event)
{
    DSKit::noteFocusIn(this, event);
    QAbstractButton::focusInEvent(event);
}

void DSSegmentedCellButton::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    const StyleTokens &tokens = env.styleTokens();
    const bool selected = isSelected();
    const DSSegmented::Paints p = DSSegmented::paints(selected, m_hovering, isEnabled(), tokens.anatomy.selection);
    QPainter painter(this);
    DSRoundedRectangle::scaled(DSSegmented::cellCornerRadius).fill(env.paint(p.cell)).draw(painter, rect(), tokens);
    DSKit::drawText(painter, rect(), cellFont(selected, env), m_option.label, env.paint(p.label), Qt::AlignCenter);
    // Painted last so that the fill does not cover it, and along the same scaled outline as the
    // fill so that the two corners match.
    if (DSKit::showsFocusRing(this))
        DSKit::paintFocusRing(painter, dsClipPathScaled(rect(), tokens, DSSegmented::cellCornerRadius), env,
                              env.paint(p.cell));
}

DSSegmented::DSSegmented(const QString &title, std::vector<DSSegmentedOption> options, QVariant selection,
                         QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_options(std::move(options))
    , m_selection(std::move(selection))
{
    setAccessibleName(title);
    DSKit::setAccessibleValue(this, QAccessible::Grouping, QString());
    auto *layout = new QHBoxLayout(this);
    const int inset = int(cellInset);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    for (const DSSegmentedOption &option : m_options) {
        auto *cell = new DSSegmentedCellButton(this, option);
        layout->addWidget(cell);
        m_cells.push_back(cell);
        DSKit::setAccessibleValue(cell, QAccessible::Button, QString());
        // The cell reads the selection back through the control, so m_selection has to be set
        // before this loop; the initialiser list does that.
        DSKit::setAccessibleSelected(cell, cell->isSelected());
    }
    // Ties the control's size to the layout's size hint, so a cell that calls updateGeometry()
    // also resizes the whole control.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumHeight(int(controlHeight));
}

DSSegmented::~DSSegmented() = default;

void DSSegmented::setSelection(const QVariant &value)
{
    if (value == m_selection)
        return;
    m_selection = value;
    for (DSSegmentedCellButton *cell : m_cells) {
        DSKit::setAccessibleSelected(cell, cell->isSelected());
        // The selected cell uses a heavier weight, which can change its label's width, so a
        // repaint alone would leave the old and the new cell with stale sizes.
        cell->updateGeometry();
        cell->update();
    }
}

// The value is stored before the signal goes out, so a slot that reads selection() sees the new
// one, and a slot may call setSelection() to put another value back without causing a second
// signal.
void DSSegmented::choose(const QVariant &value)
{
    setSelection(value);
    Q_EMIT selectionWritten(value);
}

bool DSSegmented::event(QEvent *event)
{
    if (DSKit::isEnvironmentChange(event)) {
        // Label widths depend on the environment's font, so the cells have to be measured again.
        for (DSSegmentedCellButton *cell : m_cells)
            cell->updateGeometry();
    }
    return QWidget::event(event);
}

void DSSegmented::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    const StyleTokens &tokens = env.styleTokens();
    // Follows the same rule as the outline entry of paints(): Border when disabled, Text for the
    // ink look, Control otherwise. Change the two together.
    DSControlPaint outline = DSControlPaint::Border;
    if (isEnabled())
        outline = tokens.anatomy.selection == SelectionPaint::Ink ? DSControlPaint::Text : DSControlPaint::Control;
    QPainter painter(this);
    DSRoundedRectangle::scaled(cornerRadius).strokeBorder(env.paint(outline), tokens.borders.control)
        .draw(painter, rect(), tokens);
}

} // namespace ferrick::design
