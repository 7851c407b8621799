/*
 * Gives a part that its owner paints a real button for assistive technologies and, on request, the
 * keyboard. The constructor lets the mouse pass through and refuses focus; makeKeyboardReachable()
 * opts in to the keyboard later. A press arrives through clicked, which runs the stored callback.
 */
#include "FerrickDesign/DSOverlayButton.h"

#include "FerrickDesign/DSKeyboardReach.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>

namespace ferrick::design {

DSOverlayButton::DSOverlayButton(QWidget *parent, std::function<void()> onPress)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    DSKit::setAccessibleValue(this, QAccessible::Button, QString());
    // Calling an empty std::function would throw, so a button built without an action ignores its
    // clicks.
    connect(this, &QAbstractButton::clicked, this, [run = std::move(onPress)] {
        if (run)
            run();
    });
}

void DSOverlayButton::makeKeyboardReachable()
{
    DSKeyboardReach::makeReachable(this);
}

void DSOverlayButton::paintEvent(QPaintEvent *)
{
    // The part beneath is the owner's drawing; only the keyboard's ring is the button's.
    if (!DSKit::showsFocusRing(this))
        return;
    const DesignEnvironment env = DesignScope::environment(this);
    QPainter painter(this);
    DSKit::paintFocusRing(painter, dsClipPath(QRectF(rect()), env.styleTokens(), DSRadiusRole::Sm), env);
}

} // namespace ferrick::design
