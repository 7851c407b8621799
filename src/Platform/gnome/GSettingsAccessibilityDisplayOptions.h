#pragma once

#include "Platform/AccessibilityDisplayOptions.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace ferrick::platform {

class ChildProcess;
class ChildProcessLauncher;

/// Reduce Motion from the GNOME setting org.gnome.desktop.interface
/// enable-animations (off means reduce motion), through the `gsettings` tool:
/// one `get` for the start value and a long-running `monitor` for changes, both
/// started at the lowest priority and read asynchronously (the constructor
/// never waits for them; the setting reads off until the start value arrives).
/// Both run as helpers of a ChildProcessLauncher, so they end with Ondrel even
/// when it is killed. Where the tool or the schema is missing,
/// both settings read off. The desktop has no reduce-transparency setting:
/// always off.
class GSettingsAccessibilityDisplayOptions final : public QObject, public AccessibilityDisplayOptions
{
    Q_OBJECT

public:
    /// `program` is the gsettings tool to run (a name on PATH or a path); tests
    /// pass a stand-in script. `launcher` starts it; null means the process-wide one.
    explicit GSettingsAccessibilityDisplayOptions(const QString &program = QStringLiteral("gsettings"),
                                                  ChildProcessLauncher *launcher = nullptr,
                                                  QObject *parent = nullptr);
    ~GSettingsAccessibilityDisplayOptions() override;

    bool reduceMotion() const override { return m_reduceMotion.load(); }
    bool reduceTransparency() const override { return false; }
    [[nodiscard]] core::Subscription observeChanges(std::function<void()> handler) override;

    /// Whether the tool was found and the monitor runs (false until it has started).
    bool isMonitoring() const;

private:
    void readMonitorOutput(const QByteArray &chunk);
    void readInitialValue(const QByteArray &output);
    void apply(bool animationsEnabled);

    struct Helpers;
    std::shared_ptr<Helpers> m_helpers;
    QByteArray m_pending;
    bool m_monitorReported = false;
    std::atomic<bool> m_reduceMotion{false};
    core::Signal<> m_changed;
};

} // namespace ferrick::platform
