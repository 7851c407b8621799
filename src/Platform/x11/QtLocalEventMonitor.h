#pragma once

#include "Platform/LocalEventMonitor.h"

#include <QObject>

namespace ferrick::platform {

/// Application-local events through one event filter over the application:
/// mouse-downs as our windows receive them (reported once, at the window) and
/// menus shown and hidden. The filter is installed only while observed.
class QtLocalEventMonitor final : public QObject, public LocalEventMonitor
{
    Q_OBJECT

public:
    explicit QtLocalEventMonitor(QObject *parent = nullptr);
    ~QtLocalEventMonitor() override;

    [[nodiscard]] core::Subscription observeMouseDown(std::function<void(const LocalMouseEvent &)> handler) override;
    [[nodiscard]] core::Subscription observeMenuTracking(std::function<void(bool)> handler) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateFilter();

    core::Signal<const LocalMouseEvent &> m_mouseDown;
    core::Signal<bool> m_menu;
    bool m_installed = false;
};

} // namespace ferrick::platform
