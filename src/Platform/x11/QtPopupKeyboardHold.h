#pragma once

#include "Platform/OwnKeyboardHolds.h"

#include <QObject>

namespace ferrick::platform {

/// Reports Ondrel's open menus (and any widget that grabbed the keyboard) as
/// an own keyboard hold: a popup takes the whole keyboard while it shows.
/// Watches every widget of the application from its creation on the main
/// thread, which it must not outlive.
class QtPopupKeyboardHold final : public QObject
{
public:
    explicit QtPopupKeyboardHold(OwnKeyboardHolds &holds = OwnKeyboardHolds::process());
    ~QtPopupKeyboardHold() override;

    bool isHeld() const { return m_hold.isHeld(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void settle();

    OwnKeyboardHold m_hold;
    bool m_settlePending = false;
};

} // namespace ferrick::platform
