#pragma once

#include "Platform/MenuAXSource.h"
#include "Platform/ProcessStartTime.h"

#include <QDBusConnection>
#include <QString>

#include <map>
#include <mutex>

namespace ferrick::platform {

class AtspiMenuAccessibility;

/// The menus of one application over AT-SPI. Qt exposes a menu bar item as a
/// "menu item" with a "popup menu" under it holding the items; GTK 3 exposes
/// it as a "menu" holding the items directly: both come out as the same
/// attributes (a popup menu's or a GTK menu's items as `children`, the popup
/// under a Qt item as `submenu`). The pid is checked against its start time
/// before the application is looked up and before every press.
class AtspiMenuAXSource final : public MenuAXSource
{
public:
    /// `accessibility` must outlive the source.
    AtspiMenuAXSource(AtspiMenuAccessibility &accessibility, qint64 pid,
                      std::optional<quint64> startTime, ProcessStartTimeReader startTimeOf = processStartTime);
    ~AtspiMenuAXSource() override;

    std::vector<MenuAXNode> menuBarItems() override;
    std::optional<MenuNodeAttributes> read(MenuAXNode node, double timeoutSeconds) override;
    bool press(MenuAXNode node) override;

    /// One accessible object on the bus.
    struct Element {
        QString service;
        QString path;
    };

private:
    bool isSameProcess() const;
    MenuAXNode issue(const Element &element);

    AtspiMenuAccessibility &m_accessibility;
    qint64 m_pid;
    std::optional<quint64> m_startTime;
    ProcessStartTimeReader m_startTimeOf;
    std::mutex m_lock;
    std::optional<QDBusConnection> m_bus;   // guarded by m_lock
    std::map<int, Element> m_elements;      // guarded by m_lock
    int m_nextToken = 0;                    // guarded by m_lock
};

} // namespace ferrick::platform
