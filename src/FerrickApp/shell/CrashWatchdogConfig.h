#pragma once

#include <QString>
#include <QtGlobal>

namespace ferrick::app {

/// Everything the crash watchdog script is told when it starts.
struct CrashWatchdogConfig {
    double startedAt = 0; ///< this run's start, seconds since 1970
    QString bundlePath;   ///< the application folder (…/Ondrel.app)
    QString build;        ///< the bundle's build, whitespace replaced by "_"
    QString processName;  ///< the executable's file name
    qint64 processID = 0; ///< this run's process id
    /// This run's crash report is "<processName>-<start>-<processID>.ips" in
    /// `crashReportsDirectory` (start in whole seconds): the watchdog takes
    /// that file only, never another run's.
    QString directory;    ///< the launch-guard folder holding "runs" and "last-exit"
    bool restart = false; ///< whether a crashed run may be reopened (normal mode only)
    QString opener;       ///< the opener helper program (Contents/MacOS/ondrel-open)
    int restartIntervalSeconds = 60;
    QString crashReportsDirectory;
    int reportWaitSeconds = 20;
    QString throttleSleeper = QStringLiteral("/bin/sleep");
    QString scriptPath; ///< the watchdog script in the application folder's resources

    friend bool operator==(const CrashWatchdogConfig &, const CrashWatchdogConfig &) = default;
};

} // namespace ferrick::app
