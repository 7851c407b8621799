/*
 * Exposes a piece of text to assistive technologies through an otherwise empty widget. The
 * accessible name is the only storage for the text.
 */
#include "FerrickDesign/DSSpokenText.h"

#include "FerrickDesign/DSKit.h"

namespace ferrick::design {

DSSpokenText::DSSpokenText(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    DSKit::setAccessibleValue(this, QAccessible::StaticText, QString());
    DSKit::setAccessibilityHidden(this, true);
}

void DSSpokenText::setText(const QString &text)
{
    // Comparing visibility too lets a repeated text bring back an element that was hidden in the
    // meantime. isHidden() looks at the widget's own flag, so a hidden parent does not matter.
    if (text == accessibleName() && text.isEmpty() == isHidden())
        return;
    setAccessibleName(text);
    DSKit::setAccessibilityHidden(this, text.isEmpty());
    setVisible(!text.isEmpty());
}

void DSSpokenText::paintEvent(QPaintEvent *)
{
}

} // namespace ferrick::design
