#include "FerrickDesign/DSSettingsRowLayout.h"

#include "FerrickDesign/DSSettingsMetrics.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ferrick::design {

DSSettingsRowPlacement DSSettingsRowPlacementRule::resolve(double available, double labelIdeal, double controlIdeal)
{
    const double needed = controlIdeal + std::min(labelIdeal, labelFloor) + gap;
    // A comparison with a value that is not a number fails and keeps the control below.
    if (needed <= available)
        return DSSettingsRowPlacement::Trailing;
    return DSSettingsRowPlacement::Below;
}

DSSettingsRowPlan planSettingsRow(std::optional<double> width, bool forcesBelow, const DSSettingsRowMeasures &m)
{
    using namespace DSSettingsRowPlacementRule;
    DSSettingsRowPlan plan;
    if (!m.labelIdeal)
        return plan;
    const double labelIdeal = m.labelIdeal().width();
    if (!m.controlIdeal) {
        const double w = width.value_or(labelIdeal);
        const QSizeF label = m.labelAt(w);
        plan.label = label;
        plan.size = {w, label.height()};
        return plan;
    }
    const QSizeF control = m.controlIdeal();
    const double w = width.value_or(labelIdeal + gap + control.width());
    const bool fits = std::min(labelIdeal, labelFloor) + gap + control.width() <= w;
    plan.below = forcesBelow || !fits;
    if (plan.below) {
        const QSizeF label = m.labelAt(w);
        const QSizeF measured = m.controlAt(w);
        plan.label = label;
        plan.control = {std::min(w, measured.width()), measured.height()};
        plan.size = {w, label.height() + DSSettingsMetrics::stackedSpacing + measured.height()};
    } else {
        const QSizeF label = m.labelAt(std::max(0.0, w - control.width() - gap));
        plan.label = label;
        plan.control = control;
        plan.size = {w, std::max(label.height(), control.height())};
    }
    return plan;
}

DSSettingsRowLayout::DSSettingsRowLayout(bool forcesBelow, QWidget *parent)
    : QLayout(parent)
    , m_forcesBelow(forcesBelow)
{
    setContentsMargins(0, 0, 0, 0);
}

DSSettingsRowLayout::~DSSettingsRowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void DSSettingsRowLayout::setMinimumRowHeight(double height)
{
    m_minimumRowHeight = height;
    invalidate();
}

void DSSettingsRowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *DSSettingsRowLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *DSSettingsRowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int DSSettingsRowLayout::count() const
{
    return int(m_items.size());
}

namespace {

/// The size `item` takes when offered `width`: a text that wraps takes the
/// whole width its height is measured at (given only its one-line width, a
/// word could wrap onto a line that has no room); anything else its own width
/// up to `width`, its height measured at the width it gets.
QSizeF sizeAtWidth(const QLayoutItem *item, double width, bool takesWidth)
{
    const QSize hint = item->sizeHint();
    const double w =
        std::max(0.0, takesWidth && item->hasHeightForWidth() ? width : std::min(width, double(hint.width())));
    const double h = item->hasHeightForWidth() ? item->heightForWidth(int(std::floor(w))) : hint.height();
    return {w, double(h)};
}

} // namespace

DSSettingsRowMeasures DSSettingsRowLayout::measures() const
{
    DSSettingsRowMeasures m;
    const QList<QLayoutItem *> items = m_items;
    if (items.isEmpty())
        return m;
    QLayoutItem *label = items.at(0);
    m.labelIdeal = [label] { return QSizeF(label->sizeHint()); };
    m.labelAt = [label](double w) { return sizeAtWidth(label, w, true); };
    if (items.size() >= 2 && !items.at(1)->isEmpty()) {
        QLayoutItem *control = items.at(1);
        m.controlIdeal = [control] { return QSizeF(control->sizeHint()); };
        m.controlAt = [control](double w) { return sizeAtWidth(control, w, false); };
    }
    return m;
}

DSSettingsRowPlan DSSettingsRowLayout::plan(std::optional<double> width) const
{
    if (width && !std::isfinite(*width))
        width.reset();
    return planSettingsRow(width, m_forcesBelow, measures());
}

int DSSettingsRowLayout::paddedHeight(double planHeight) const
{
    const QMargins margins = contentsMargins();
    return std::max(int(std::ceil(planHeight)) + margins.top() + margins.bottom(), int(std::ceil(m_minimumRowHeight)));
}

QSize DSSettingsRowLayout::sizeHint() const
{
    const DSSettingsRowPlan p = plan(std::nullopt);
    const QMargins margins = contentsMargins();
    return {int(std::ceil(p.size.width())) + margins.left() + margins.right(), paddedHeight(p.size.height())};
}

QSize DSSettingsRowLayout::minimumSize() const
{
    // A row can shrink to its control's width (the control then goes below).
    double width = 0;
    if (m_items.size() >= 2)
        width = m_items.at(1)->minimumSize().width();
    // The height is the row at its full width: its height at the width it gets
    // comes from heightForWidth. A minimum as tall as the narrowest row (a word
    // a line) would make a scrolled page that many rows' worth taller.
    const QMargins margins = contentsMargins();
    return {int(width) + margins.left() + margins.right(), sizeHint().height()};
}

int DSSettingsRowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return paddedHeight(plan(double(width - margins.left() - margins.right())).size.height());
}

void DSSettingsRowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (m_items.isEmpty())
        return;
    const QRect content = rect.marginsRemoved(contentsMargins());
    const DSSettingsRowPlan p = plan(double(content.width()));
    const double top = content.top() + std::max(0.0, (content.height() - p.size.height()) / 2);
    const double left = content.left();
    QLayoutItem *label = m_items.at(0);
    QLayoutItem *control = m_items.size() >= 2 ? m_items.at(1) : nullptr;
    auto place = [](QLayoutItem *item, double x, double y, QSizeF size) {
        item->setGeometry(QRect(int(std::round(x)), int(std::round(y)), int(std::ceil(size.width())),
                                int(std::ceil(size.height()))));
    };
    if (p.below) {
        place(label, left, top, p.label);
        if (control)
            place(control, left, top + p.label.height() + DSSettingsMetrics::stackedSpacing, p.control);
        return;
    }
    place(label, left, top + (p.size.height() - p.label.height()) / 2, p.label);
    if (control && !control->isEmpty())
        place(control, content.right() + 1 - p.control.width(), top + (p.size.height() - p.control.height()) / 2,
              p.control);
}

} // namespace ferrick::design
