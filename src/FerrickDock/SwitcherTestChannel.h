#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickDock/SwitcherReport.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::dock {

class WindowSwitcherController;

namespace SwitcherTestControl {
inline const QString defaultsKey = QStringLiteral("FKTestSwitcherControl");
/// The report is "ferrick-test-switcher.json" in the temporary folder.
inline const QString feature = QStringLiteral("switcher");
/// The arming key holds true (the shared rules of test channels).
bool isArmed(const platform::DefaultsStore &defaults);
/// One snapshot: compact JSON with sorted keys; absent optionals are null.
QByteArray snapshotJSON(const SwitcherReport &report, int bindingKeyCode, qint64 bindingModifiers, int sequence,
                        double timestamp);
} // namespace SwitcherTestControl

/// Writes the switcher's report to `path` (empty: the feature's snapshot) at start and after every
/// publication of the controller, atomically. Takes no commands. Main thread.
class SwitcherTestChannel final
{
public:
    SwitcherTestChannel(WindowSwitcherController &controller, int bindingKeyCode, qint64 bindingModifiers,
                        std::function<double()> now, QString path = {});
    ~SwitcherTestChannel();
    SwitcherTestChannel(const SwitcherTestChannel &) = delete;
    SwitcherTestChannel &operator=(const SwitcherTestChannel &) = delete;

    /// Hooks into the controller and writes the first snapshot (sequence 1).
    void start();
    int sequence() const { return m_sequence; }

private:
    void write(const SwitcherReport &report);

    WindowSwitcherController &m_controller;
    int m_bindingKeyCode;
    qint64 m_bindingModifiers;
    std::function<double()> m_now;
    QString m_path;
    int m_sequence = 0;
};

} // namespace ferrick::dock
