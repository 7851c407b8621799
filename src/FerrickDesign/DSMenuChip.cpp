/*
 * Draws a chip holding a value and a chevron, and opens a menu under it on a click. Measuring and
 * painting share the same constants and text font, so a chip of natural width has room for its
 * whole face. Colours are derived from the hover and enabled state at each paint, not stored. In
 * the picker form a triggered entry runs through choose, which moves the check mark and then
 * signals; the chip's text stays as it was until setValueText is called.
 */
#include "FerrickDesign/DSMenuChip.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DesignScope.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>

#include <cmath>

namespace ferrick::design {

namespace {
const QString chevronSymbol = QStringLiteral("chevron.up.chevron.down");

// Both naturalWidth and paint take their font from here; a different font in either would make the
// measured width disagree with the drawn text.
DSStyledFont textFont(const DesignEnvironment &env)
{
    return DSKit::font(DSFont::text(13, DSWeight::regular), env);
}
} // namespace

DSMenuChip::Paints DSMenuChip::paints(bool isHovering, bool isEnabled)
{
    using P = DSControlPaint;
    if (!isEnabled)
        return {P::Elevated, P::TextMuted, P::TextMuted};
    return {isHovering ? P::Border : P::Elevated, P::Text, P::TextSecondary};
}

double DSMenuChipLabel::naturalWidth(const QString &text, const std::optional<QString> &icon,
                                     const DesignEnvironment &environment)
{
    double width = 2 * DSMenuChip::horizontalPadding + DSKit::textSize(textFont(environment), text).width()
                   + DSMenuChip::gap + DSMenuChip::chevronSize;
    if (icon)
        width += DSMenuChip::iconSize + DSMenuChip::gap;
    return std::ceil(width);
}

void DSMenuChipLabel::paint(QPainter &painter, const QRectF &rect, const QString &text,
                            const std::optional<QString> &icon, bool fixedWidth, bool isHovering, bool isEnabled,
                            const DesignEnvironment &environment)
{
    const DSMenuChip::Paints p = DSMenuChip::paints(isHovering, isEnabled);
    const StyleTokens &tokens = environment.styleTokens();
    DSRoundedRectangle::scaled(DSMenuChip::cornerRadius).fill(environment.paint(p.fill)).draw(painter, rect, tokens);
    const QRectF inner = rect.adjusted(DSMenuChip::horizontalPadding, 0, -DSMenuChip::horizontalPadding, 0);
    const QColor glyph = environment.paint(p.glyph);
    double x = inner.left();
    if (icon) {
        DSSymbolCatalogue::paint(painter,
                                 QRectF(x, rect.center().y() - DSMenuChip::iconSize / 2, DSMenuChip::iconSize,
                                        DSMenuChip::iconSize),
                                 *icon, glyph);
        x += DSMenuChip::iconSize + DSMenuChip::gap;
    }
    // In a fixed chip 100 wide with an icon, inner runs from 8 to 92, so chevronX is 83 and x is
    // 23; the text gets 83 - 4 - 23 = 56. A chip too narrow for any text gives it 0 rather than a
    // negative width.
    const double chevronX = inner.right() - DSMenuChip::chevronSize;
    const DSStyledFont font = textFont(environment);
    const double natural = DSKit::textSize(font, text).width();
    // With a fixed width the text takes all room left and the chevron stands at the trailing edge.
    const double textWidth = fixedWidth ? std::max(0.0, chevronX - DSMenuChip::gap - x) : natural;
    DSKit::drawText(painter, QRectF(x, rect.top(), textWidth, rect.height()), font, text, environment.paint(p.text));
    // Without a fixed width the chevron follows the text, so spare room in a wider rect falls to
    // the right of the chevron.
    const double chevronLeft = fixedWidth ? chevronX : x + textWidth + DSMenuChip::gap;
    DSSymbolCatalogue::paint(painter,
                             QRectF(chevronLeft, rect.center().y() - DSMenuChip::chevronSize / 2,
                                    DSMenuChip::chevronSize, DSMenuChip::chevronSize),
                             chevronSymbol, glyph);
}

DSMenuChip::DSMenuChip(const QString &text, std::optional<QString> icon, std::optional<double> width, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_width(width)
    , m_menu(new QMenu(this))
{
    setText(text);
    setAccessibleName(text);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // With a fixed policy a layout gives the chip exactly its sizeHint, so whatever changes the
    // natural width has to call updateGeometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &DSMenuChip::openMenu);
}

DSMenuChip::DSMenuChip(const QString &title, const QString &valueText, std::vector<std::pair<QVariant, QString>> options,
                       QVariant selection, std::optional<QString> icon, std::optional<double> width, QWidget *parent)
    : DSMenuChip(valueText, std::move(icon), width, parent)
{
    // Beyond keeping the options, a non-empty list is how setValueText recognises the picker form.
    m_options = std::move(options);
    m_selection = std::move(selection);
    m_menu->setTitle(title);
    // Replaces the name set by the delegated constructor: the title is the name here, and the
    // shown text is reported as the value.
    setAccessibleName(title);
    DSKit::setAccessibleValue(this, QAccessible::ComboBox, valueText);
    auto *group = new QActionGroup(m_menu);
    group->setExclusive(true);
    for (const auto &[value, label] : m_options) {
        QAction *action = m_menu->addAction(label);
        action->setCheckable(true);
        action->setData(value);
        group->addAction(action);
        // Connected to triggered, not toggled: syncChecks changes the check marks in code, which
        // emits toggled but not triggered, so setSelection cannot run back into choose.
        connect(action, &QAction::triggered, this, [this, value = value] { choose(value); });
    }
    syncChecks();
}

DSMenuChip::~DSMenuChip() = default;

// Matches on each action's data, so checkable entries a caller adds through menu() are set here
// too. If two options hold equal values, the exclusive group leaves only the later one checked.
void DSMenuChip::syncChecks()
{
    for (QAction *action : m_menu->actions())
        if (action->isCheckable())
            action->setChecked(action->data() == m_selection);
}

void DSMenuChip::setSelection(const QVariant &value)
{
    m_selection = value;
    syncChecks();
}

void DSMenuChip::setValueText(const QString &text)
{
    if (text == this->text())
        return;
    setText(text);
    // Only the picker form has an accessible value to keep in step with the shown text.
    if (!m_options.empty())
        DSKit::setAccessibleValue(this, QAccessible::ComboBox, text);
    updateGeometry();
    update();
}

// The selection is stored before the signal goes out, so a directly connected slot already reads
// the new one from selection(). Choosing the current option again signals as well.
void DSMenuChip::choose(const QVariant &value)
{
    setSelection(value);
    Q_EMIT selectionChosen(value);
}

void DSMenuChip::openMenu()
{
    if (!isEnabled())
        return;
    // Emitted before the emptiness test, so a directly connected slot can still fill the menu.
    // QMenu::isEmpty counts visible entries only, so a menu whose entries are all hidden does not
    // open.
    Q_EMIT menuRequested();
    if (m_menu->isEmpty())
        return;
    // popup returns at once instead of waiting for a choice, so the loop below runs while the menu
    // is open.
    m_menu->popup(mapToGlobal(QPoint(0, QWidget::height())));
    // The list opens on the current choice, so Down and Return choose the next one.
    for (QAction *action : m_menu->actions())
        if (action->isCheckable() && action->isChecked() && action->isVisible() && action->isEnabled()) {
            m_menu->setActiveAction(action);
            break;
        }
}

QSize DSMenuChip::sizeHint() const
{
    const double width = m_width ? *m_width : DSMenuChipLabel::naturalWidth(text(), m_icon, DesignScope::environment(this));
    return {int(std::ceil(width)), int(chipHeight)};
}

void DSMenuChip::enterEvent(QEnterEvent *event)
{
    // The flag is kept apart from the enabled state; paintEvent combines the two, so disabling a
    // chip under the pointer drops its hover fill without a reset here.
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DSMenuChip::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void DSMenuChip::changeEvent(QEvent *event)
{
    // An open menu would otherwise still let an option be chosen on a disabled chip.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_menu->isVisible())
        m_menu->hide();
    QAbstractButton::changeEvent(event);
}

void DSMenuChip::focusInEvent(QFocusEvent *event)
{
    DSKit::noteFocusIn(this, event);
    QAbstractButton::focusInEvent(event);
}

bool DSMenuChip::event(QEvent *event)
{
    // The style can change the text's font and with it the natural width, so the layout must ask
    // for the size again.
    if (DSKit::isEnvironmentChange(event))
        updateGeometry();
    return QAbstractButton::event(event);
}

void DSMenuChip::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    QPainter painter(this);
    DSMenuChipLabel::paint(painter, rect(), text(), m_icon, m_width.has_value(), m_hovering && isEnabled(), isEnabled(),
                           env);
    // Uses the same radius and the same hover and enabled state as the face, so the ring matches
    // the shape and fill just painted.
    if (DSKit::showsFocusRing(this))
        DSKit::paintFocusRing(painter, dsClipPathScaled(rect(), env.styleTokens(), cornerRadius), env,
                              env.paint(paints(m_hovering && isEnabled(), isEnabled()).fill));
}

} // namespace ferrick::design
