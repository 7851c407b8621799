/*
 * Applies the keyboard, opacity and stacking rules shared by panels, and leaves the window-system
 * work to the platform hooks. Two independent flags decide visibility: the hook that shows the
 * panel runs only when it was ordered front and is not hidden beside a full-screen window.
 */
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
    // NaN has to be caught first, since std::clamp would pass it through.
    const double clamped = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
    if (clamped == m_alphaValue)
        return;
    m_alphaValue = clamped;
    platformSetAlpha(clamped);
}

void PanelWindow::orderFrontRegardless()
{
    m_ordered = true;
    if (!m_hiddenBesideFullScreen)
        platformOrderFront();
}

void PanelWindow::orderOut()
{
    m_ordered = false;
    platformOrderOut();
}

void PanelWindow::setHiddenBesideFullScreen(bool hidden)
{
    if (hidden == m_hiddenBesideFullScreen)
        return;
    m_hiddenBesideFullScreen = hidden;
    // m_ordered stays untouched here, so an orderOut() made while hidden still holds on release.
    if (hidden)
        platformOrderOut();
    else if (m_ordered)
        platformOrderFront();
}

void PanelWindow::keepAbove(quint64 window)
{
    if (window == m_keptAbove)
        return;
    m_keptAbove = window;
    platformKeepAbove(window);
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
