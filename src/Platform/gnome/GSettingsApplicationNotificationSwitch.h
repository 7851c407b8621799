#pragma once

#include "Platform/ApplicationNotificationSwitch.h"

#include <QString>

#include <memory>
#include <vector>

namespace ferrick::platform {

class ChildProcessLauncher;
class MainQueue;

/// The GNOME notification settings' switch for Ondrel: the key `enable` of the
/// relocatable schema org.gnome.desktop.notifications.application at the
/// application's path, read with one `gsettings get` per ask, started and
/// read off the main thread. Asks that arrive while a read runs share its
/// answer. Where the tool or the schema is missing, the read fails, prints
/// something else or takes longer than `timeoutSeconds`, the switch reads on
/// (the desktop is then not known to hide anything).
class GSettingsApplicationNotificationSwitch final : public ApplicationNotificationSwitch
{
public:
    /// `desktopId` is the desktop entry's name without ".desktop"; `program`
    /// the gsettings tool (a name on PATH or a path; tests pass a stand-in).
    /// `launcher` starts it; null means the process-wide one.
    GSettingsApplicationNotificationSwitch(const QString &desktopId, MainQueue &queue,
                                           const QString &program = QStringLiteral("gsettings"),
                                           ChildProcessLauncher *launcher = nullptr, double timeoutSeconds = 5.0);
    ~GSettingsApplicationNotificationSwitch() override;
    GSettingsApplicationNotificationSwitch(const GSettingsApplicationNotificationSwitch &) = delete;
    GSettingsApplicationNotificationSwitch &operator=(const GSettingsApplicationNotificationSwitch &) = delete;

    void isEnabled(std::function<void(bool enabled)> completion) override;

    /// The settings path GNOME keeps an application's notification settings
    /// at: the desktop id in lower case, every character other than a-z, 0-9
    /// and '-' made '-', runs of '-' made one ("app.ferrick.Ondrel" →
    /// "/org/gnome/desktop/notifications/application/app-ferrick-ondrel/").
    static QString settingsPath(const QString &desktopId);

private:
    struct Read;
    void finish(quint64 generation, bool enabled);

    MainQueue &m_queue;
    QString m_program;
    QString m_desktopId;
    ChildProcessLauncher &m_launcher;
    double m_timeoutSeconds;
    std::vector<std::function<void(bool)>> m_waiting;
    quint64 m_generation = 0;
    std::shared_ptr<Read> m_read; ///< the read that runs, if any
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ferrick::platform
