#pragma once

#include "Platform/PowerSupplyReaders.h"

#include <QDBusConnection>
#include <QObject>

namespace ferrick::platform {

/// The login manager's HandleLidSwitch, HandleLidSwitchExternalPower and
/// HandleLidSwitchDocked, asked for without waiting; actions() gives the last
/// answers (stock values until one comes) and asks again for the next call.
/// Main thread only.
class LogindLidSwitchSettings final : public QObject
{
    Q_OBJECT

public:
    explicit LogindLidSwitchSettings(QDBusConnection bus = QDBusConnection::systemBus(), QObject *parent = nullptr);
    LidSwitchActions actions();

private:
    void ask();

    QDBusConnection m_bus;
    LidSwitchActions m_actions;
    bool m_asking = false;
};

} // namespace ferrick::platform
