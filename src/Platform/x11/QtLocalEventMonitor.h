#pragma once

#include "Platform/LocalEventMonitor.h"

#include <QHash>
#include <QObject>

namespace ferrick::platform {

/// Application-local events through one event filter over the application:
/// mouse-downs as our windows receive them (reported once, at the window),
/// menus shown and hidden, and Escape presses that an interceptor may swallow.
/// The filter is installed only while observed.
class QtLocalEventMonitor final : public QObject, public LocalEventMonitor
{
    Q_OBJECT

public:
    explicit QtLocalEventMonitor(QObject *parent = nullptr);
    ~QtLocalEventMonitor() override;

    [[nodiscard]] core::Subscription observeMouseDown(std::function<void(const LocalMouseEvent &)> handler) override;
    [[nodiscard]] core::Subscription observeMenuTracking(std::function<void(bool)> handler) override;
    [[nodiscard]] core::Subscription interceptEscape(std::function<bool()> handler) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateFilter();
    /// Subscribes through `signal` and keeps the filter installed while any subscription lasts.
    template<typename Signal, typename Handler>
    core::Subscription observe(Signal &signal, Handler handler);
    /// Asks every interceptor about an Escape press; true when one swallows it.
    bool escapeIsSwallowed() const;
    /// A menu came on screen: tracking begins once per menu.
    void menuShown(QObject *menu);
    /// A shown menu went away (hidden or destroyed): its tracking ends.
    void menuHidden(QObject *menu);

    core::Signal<const LocalMouseEvent &> m_mouseDown;
    core::Signal<bool> m_menu;
    core::Signal<bool &> m_escape;
    bool m_installed = false;
    /// The menus on screen now, each with the watch on its destruction.
    QHash<QObject *, QMetaObject::Connection> m_shownMenus;
};

} // namespace ferrick::platform
