/*
 * Wraps a frameless, transparent QLineEdit in a widget that paints the plate and outline around
 * it. Focus lives in the inner edit, so an event filter watches it there, while enabling,
 * reparenting and environment changes arrive at the outer widget. These all lead to applyPaints,
 * which recolours the edit and requests a repaint; paintEvent then works out fill and outline
 * afresh from the current state.
 */
#include "FerrickDesign/DSTextField.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignScope.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace ferrick::design {

// The order of the tests is the priority: a focused field with an error gets the danger outline,
// and a disabled one ignores both flags.
DSTextField::Paints DSTextField::paints(bool isFocused, bool hasError, bool isEnabled)
{
    using P = DSControlPaint;
    if (!isEnabled)
        return {P::Elevated, P::TextMuted, P::TextMuted, P::Border};
    if (hasError)
        return {P::Elevated, P::Text, P::TextSecondary, P::Danger};
    if (isFocused)
        return {P::Elevated, P::Text, P::TextSecondary, P::Focus};
    return {P::Elevated, P::Text, P::TextSecondary, P::Control};
}

double DSTextField::outlineWidth(bool isFocused)
{
    return isFocused ? 2 : 1;
}

// The edit is created without a parent; adding it to the layout makes it a child of the field,
// which then owns it.
DSTextField::DSTextField(const QString &placeholder, const QString &text, bool hasError, std::function<void()> onSubmit,
                         QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(text))
    , m_hasError(hasError)
    , m_onSubmit(std::move(onSubmit))
{
    auto *layout = new QHBoxLayout(this);
    const int padding = int(horizontalPadding);
    layout->setContentsMargins(padding, 0, padding, 0);
    layout->addWidget(m_edit);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAccessibleName(placeholder);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Focus changes are sent to the edit, not to this widget, so without the filter the outline
    // would not follow them.
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    setFixedHeight(int(fieldHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(placeholder);
    // QLineEdit emits this for user edits but not for setText, so setting the text from code
    // doesn't signal the owner.
    connect(m_edit, &QLineEdit::textEdited, this, &DSTextField::textEdited);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_onSubmit)
            m_onSubmit();
    });
    applyPaints();
}

// The cast relies on the constructor having installed a QHBoxLayout. Index 0 is the front, so a
// second call puts its view before the first one and removes nothing.
void DSTextField::setLeading(QWidget *view)
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->setSpacing(6);
    row->insertWidget(0, view, 0, Qt::AlignVCenter);
}

DSTextField::~DSTextField() = default;

QString DSTextField::text() const
{
    return m_edit->text();
}

void DSTextField::setText(const QString &text)
{
    m_edit->setText(text);
}

void DSTextField::setHasError(bool hasError)
{
    if (hasError == m_hasError)
        return;
    m_hasError = hasError;
    applyPaints();
}

bool DSTextField::isEditing() const
{
    return m_edit->hasFocus();
}

QSize DSTextField::sizeHint() const
{
    return {160, int(fieldHeight)};
}

void DSTextField::setOwnerDrawsFocusOutline(bool ownerDraws)
{
    if (m_ownerDrawsFocusOutline == ownerDraws)
        return;
    m_ownerDrawsFocusOutline = ownerDraws;
    update();
}

// Sets the edit's font and text colours; the outline is left to paintEvent, since it also depends
// on who draws the focus look.
void DSTextField::applyPaints()
{
    const DesignEnvironment env = DesignScope::environment(this);
    const Paints p = paints(isEditing(), m_hasError, isEnabled());
    m_edit->setFont(DSKit::font(DSFont::text(13, DSWeight::regular), env).font);
    QPalette palette = m_edit->palette();
    // The state is already settled in `p`, so the three groups get the same colours and Qt's own
    // choice of group changes nothing. The transparent base lets the painted plate show through.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Text, env.paint(p.text));
        palette.setColor(group, QPalette::PlaceholderText, env.paint(p.placeholder));
        palette.setColor(group, QPalette::Highlight, env.accentColor(DSAccentRole::Mark));
    }
    m_edit->setPalette(palette);
    update();
}

bool DSTextField::eventFilter(QObject *watched, QEvent *event)
{
    // Only observes: the event still goes on to the edit, which needs it for its cursor and
    // selection.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        applyPaints();
    return QWidget::eventFilter(watched, event);
}

bool DSTextField::event(QEvent *event)
{
    // The environment is looked up from this widget, so a new parent can bring a different one.
    if (DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange)
        applyPaints();
    return QWidget::event(event);
}

void DSTextField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        applyPaints();
    QWidget::changeEvent(event);
}

void DSTextField::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    const StyleTokens &tokens = env.styleTokens();
    // With the outline left to the owner, an editing field is painted as at rest: `control`, 1
    // point wide. An error still shows as `danger`, and is 2 points wide when the field draws its
    // own focus look.
    const bool focusLook = isEditing() && !m_ownerDrawsFocusOutline;
    const Paints p = paints(focusLook, m_hasError, isEnabled());
    // A disabled field draws its outline 1 point wide even while it holds focus.
    const double lineWidth = isEnabled() ? outlineWidth(focusLook) : 1;
    QPainter painter(this);
    DSRoundedRectangle::scaled(cornerRadius)
        .fill(env.paint(p.fill))
        .strokeBorder(env.paint(p.outline), lineWidth)
        .draw(painter, rect(), tokens);
}

} // namespace ferrick::design
