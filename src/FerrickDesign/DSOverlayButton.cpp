#include "FerrickDesign/DSOverlayButton.h"

#include "FerrickDesign/DSKit.h"

namespace ferrick::design {

DSOverlayButton::DSOverlayButton(QWidget *parent, std::function<void()> onPress)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    DSKit::setAccessibleValue(this, QAccessible::Button, QString());
    connect(this, &QAbstractButton::clicked, this, [run = std::move(onPress)] {
        if (run)
            run();
    });
}

void DSOverlayButton::paintEvent(QPaintEvent *)
{
}

} // namespace ferrick::design
