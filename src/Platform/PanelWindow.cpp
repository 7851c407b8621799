#include "Platform/PanelWindow.h"

namespace ferrick::platform {

void PanelWindow::setAcceptsKeyboard(bool accepts)
{
    m_acceptsKeyboard = accepts;
}

bool PanelWindow::makeKeyWindow()
{
    if (!canBecomeKey())
        return false;
    return platformMakeKey();
}

void PanelWindow::resignKeyWindow()
{
    if (isKeyWindow())
        platformResignKey();
}

bool PanelWindow::handleKeyDown(int keyCode)
{
    if (keyCode == escapeKeyCode && onCancel) {
        onCancel();
        return true;
    }
    return false;
}

bool PanelWindow::cancelOperation()
{
    if (!onCancel)
        return false;
    onCancel();
    return true;
}

} // namespace ferrick::platform
