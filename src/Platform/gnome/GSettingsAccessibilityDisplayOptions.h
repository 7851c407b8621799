#pragma once

#include "Platform/AccessibilityDisplayOptions.h"
#include "Platform/gnome/GSettingsKeyWatch.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace ferrick::platform {

class ChildProcessLauncher;

/// Reduce Motion from the GNOME setting org.gnome.desktop.interface
/// enable-animations (off means reduce motion), followed by a GSettingsKeyWatch
/// (the constructor never waits; the setting reads off until the start value
/// arrives, and a value that is no boolean changes nothing). Where the tool or
/// the schema is missing, both settings read off. The desktop has no reduce-transparency setting:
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
    bool isMonitoring() const { return m_watch.isMonitoring(); }

private:
    void apply();

    GSettingsKeyWatch m_watch;
    core::Subscription m_watchChanges;
    std::atomic<bool> m_reduceMotion{false};
    core::Signal<> m_changed;
};

} // namespace ferrick::platform
