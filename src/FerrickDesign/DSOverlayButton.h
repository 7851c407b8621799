#pragma once

#include <QAbstractButton>

#include <functional>

namespace ferrick::design {

/// A push button that draws nothing, laid over a part that a view paints
/// itself (a tab, a cell, a row's symbol), so that assistive technologies
/// meet that part as a button with a name, a tooltip as its description and
/// a Press that clicks it. The pointer goes through it to the view beneath,
/// which keeps handling clicks and tooltips itself. The keyboard stops on it
/// only once `makeKeyboardReachable()` was called; it then draws the focus
/// ring round its rectangle. Main thread only.
class DSOverlayButton final : public QAbstractButton
{
public:
    DSOverlayButton(QWidget *parent, std::function<void()> onPress);

    /// Tab stops on the button, Return and Space press it (DSKeyboardReach).
    void makeKeyboardReachable();

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ferrick::design
