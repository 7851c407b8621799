#pragma once

#include "Platform/PowerAssertions.h"
#include "Platform/PowerSupply.h"
#include "Platform/PowerSupplyReaders.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace ferrick::app {

/// What the system utilities read and hold on this machine, chosen once by
/// the composition root.
struct UtilitiesPlatform {
    /// The power daemon's battery, line power and lid.
    std::unique_ptr<platform::PowerSupply> powerSupply;
    /// Sleep inhibitors and the screen saver.
    std::unique_ptr<platform::PowerAssertionProviding> assertions;
    /// The login manager's lid actions as last read; never blocks.
    std::function<platform::LidSwitchActions()> lidActions;
    /// Connected outputs that are not the built-in panel.
    std::function<int()> externalDisplays;
    QByteArray procRoot = "/proc";
    QString powerSupplyRoot = QStringLiteral("/sys/class/power_supply");
    /// Keeps what the functions above use alive.
    std::shared_ptr<void> owned;
};

/// The live services: logind and the X screen saver, UPower, the screens' outputs.
std::unique_ptr<UtilitiesPlatform> makeLiveUtilitiesPlatform();

} // namespace ferrick::app
