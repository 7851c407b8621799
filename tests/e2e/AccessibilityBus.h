#pragma once

#include "SpawnedProgram.h"

#include <QString>

#include <memory>

namespace ferrick::e2e {

class PrivateDesktop;

/// The desktop's accessibility bus for one test: at-spi-bus-launcher on the
/// desktop's session bus (ended by process id with the object), ready once
/// org.a11y.Bus answers with the bus's address; optionally with the session's
/// accessibility turned on (org.a11y.Status IsEnabled), as a desktop does when
/// a person turns it on.
class AccessibilityBus
{
public:
    AccessibilityBus(const PrivateDesktop &desktop, bool enableForSession);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    bool isRunning() const { return m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    /// True when it failed only because at-spi2-core is not installed.
    bool lacksProgram() const { return m_lacksProgram; }
    QString address() const { return m_address; }

    static QString launcherPath();

private:
    std::unique_ptr<SpawnedProgram> m_launcher;
    QString m_address;
    QString m_failure;
    bool m_lacksProgram = false;
};

} // namespace ferrick::e2e
