#pragma once

#include "Platform/AccessibilityDisplayOptions.h"

#include <QObject>
#include <QString>

#include <atomic>

class QProcess;

namespace ferrick::platform {

/// Reduce Motion from the GNOME setting org.gnome.desktop.interface
/// enable-animations (off means reduce motion), through the `gsettings` tool:
/// one `get` for the start value and a long-running `monitor` for changes, both
/// asynchronous. Where the tool or the schema is missing, both settings read
/// off. The desktop has no reduce-transparency setting: always off.
class GSettingsAccessibilityDisplayOptions final : public QObject, public AccessibilityDisplayOptions
{
    Q_OBJECT

public:
    /// `program` is the gsettings tool to run (a name on PATH or a path); tests
    /// pass a stand-in script.
    explicit GSettingsAccessibilityDisplayOptions(const QString &program = QStringLiteral("gsettings"),
                                                  QObject *parent = nullptr);
    ~GSettingsAccessibilityDisplayOptions() override;

    bool reduceMotion() const override { return m_reduceMotion.load(); }
    bool reduceTransparency() const override { return false; }
    [[nodiscard]] core::Subscription observeChanges(std::function<void()> handler) override;

    /// Whether the tool was found and the monitor started.
    bool isMonitoring() const;

private:
    void readMonitorOutput();
    void readInitialValue();
    void apply(bool animationsEnabled);

    QProcess *m_monitor = nullptr;
    QProcess *m_initial = nullptr;
    QByteArray m_pending;
    bool m_monitorReported = false;
    std::atomic<bool> m_reduceMotion{false};
    core::Signal<> m_changed;
};

} // namespace ferrick::platform
