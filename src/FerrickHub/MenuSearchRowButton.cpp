/*
 * Draws one menu search result as a button: the title, an optional path line beneath it and
 * optional trailing text at the right. MenuSearchRowPresentation turns the row and its selected
 * state into the texts, opacity and highlight; setSelected() rebuilds it and repaints only on a
 * difference. sizeHint() and paintEvent() take their fonts from the same helpers, so the height
 * asked for matches the lines drawn. A change to the line layout has to be made in both.
 */
#include "FerrickHub/MenuSearchRowButton.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QFontDatabase>
#include <QPainter>

#include <cmath>

namespace ferrick::hub {

namespace {

// The environment is looked up on each call rather than stored, so the next measure or paint uses
// the current one.
design::DSStyledFont titleFont(const QWidget *w)
{
    return design::DSKit::font(design::DSFont::text(13, design::DSWeight::medium), design::DesignScope::environment(w));
}

design::DSStyledFont pathFont(const QWidget *w)
{
    return design::DSKit::font(design::DSFont::text(11, design::DSWeight::regular), design::DesignScope::environment(w));
}

design::DSStyledFont shortcutFont(const QWidget *w)
{
    return design::DSKit::font(design::DSFont::mono(11, design::DSWeight::regular), design::DesignScope::environment(w));
}

} // namespace

MenuSearchRowButton::MenuSearchRowButton(const MenuSearchRow &row, bool isSelected, QWidget *parent)
    : QAbstractButton(parent)
    , m_row(row)
    , m_presentation(MenuSearchRowPresentation::make(row, isSelected))
{
    // With no focus policy, a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A disabled button takes no clicks, so a row that is not actionable never emits clicked from
    // the mouse.
    setEnabled(m_presentation.isActionable);
    setAccessibleName(m_presentation.accessibilityLabel);
    design::DSKit::setAccessibleSelected(this, m_presentation.showsHighlight);
}

MenuSearchRowButton::~MenuSearchRowButton() = default;

void MenuSearchRowButton::setSelected(bool selected)
{
    const MenuSearchRowPresentation next = MenuSearchRowPresentation::make(m_row, selected);
    if (next == m_presentation)
        return;
    m_presentation = next;
    design::DSKit::setAccessibleSelected(this, selected);
    update();
}

QSize MenuSearchRowButton::sizeHint() const
{
    const double title = design::DSKit::textSize(titleFont(this), m_row.title).height();
    double height = 2 * inset + title;
    if (!m_presentation.pathText.isEmpty())
        height += lineSpacing + design::DSKit::textSize(pathFont(this), m_presentation.pathText).height();
    // A width of 0 falls back to 320. The height is rounded up, 47.4 to 48, so the last line is
    // not cut.
    return {width() > 0 ? width() : 320, int(std::ceil(height))};
}

bool MenuSearchRowButton::event(QEvent *event)
{
    // New environment values can change the fonts and with them the height, so the layout is told
    // to ask sizeHint() again.
    if (design::DSKit::isEnvironmentChange(event))
        updateGeometry();
    return QAbstractButton::event(event);
}

void MenuSearchRowButton::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_presentation.opacity);
    if (m_presentation.showsHighlight) {
        design::DSRoundedRectangle(design::DSRadiusRole::Md)
            .fill(env.themeColor(design::DSColor::elevated))
            .draw(painter, QRectF(rect()), env.styleTokens());
    }
    const QRectF inner = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The trailing text takes its width first and the title and path share what is left: 300 wide
    // with 48 taken leaves 252.
    double trailingWidth = 0;
    if (!m_presentation.trailing.isEmpty()) {
        const design::DSStyledFont font = shortcutFont(this);
        trailingWidth = design::DSKit::textSize(font, m_presentation.trailing).width();
        design::DSKit::drawText(painter, QRectF(inner.right() - trailingWidth, inner.top(), trailingWidth, inner.height()),
                                font, m_presentation.trailing, env.themeColor(design::DSColor::textSecondary),
                                Qt::AlignVCenter | Qt::AlignRight);
        trailingWidth += trailingSpacing;
    }
    // At least 1, since a narrow row can make the difference negative: 30 less 48 would give -18.
    const double textWidth = std::max(1.0, inner.width() - trailingWidth);
    const design::DSStyledFont title = titleFont(this);
    const double titleHeight = design::DSKit::textSize(title, m_row.title).height();
    design::DSKit::drawContentText(painter, QRectF(inner.left(), inner.top(), textWidth, titleHeight), title, m_row.title,
                                   env.themeColor(design::DSColor::text));
    if (!m_presentation.pathText.isEmpty()) {
        const design::DSStyledFont path = pathFont(this);
        const double pathHeight = design::DSKit::textSize(path, m_presentation.pathText).height();
        design::DSKit::drawContentText(painter, QRectF(inner.left(), inner.top() + titleHeight + lineSpacing, textWidth, pathHeight),
                                       path, m_presentation.pathText, env.themeColor(design::DSColor::textSecondary));
    }
}

} // namespace ferrick::hub
