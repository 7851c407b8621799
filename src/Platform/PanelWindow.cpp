#include "Platform/PanelWindow.h"

#include <algorithm>
#include <cmath>

namespace ferrick::platform {

void PanelWindow::setAcceptsKeyboard(bool accepts)
{
    m_acceptsKeyboard = accepts;
}

void PanelWindow::setAlphaValue(double alpha)
{
    const double clamped = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
    if (clamped == m_alphaValue)
        return;
    m_alphaValue = clamped;
    platformSetAlpha(clamped);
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
