#pragma once

#include "FerrickApp/shell/CrashWatchdogConfig.h"
#include "FerrickApp/shell/LaunchGuardOutcome.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace ferrick::app {

/// Decides at launch whether the program starts normally or in safe mode,
/// hands on the previous run's abnormal end, and starts the crash watchdog with
/// the quit hooks and the fatal-signal crash report.
namespace LaunchGuard {

/// What the launch guard reads from the process; `live()` reads the real one.
struct Inputs {
    QString bundlePath;
    QStringList arguments;
    QMap<QString, QString> environment;
    QVariant bundleVersion; ///< Info.plist "CFBundleVersion"; used only when a string
    QString processName;    ///< the executable's file name
    qint64 processID = 0;   ///< this process's id (its crash report carries it)
    double now = 0;         ///< seconds since 1970
    /// The data directory, created; throws (anything) when it cannot be resolved.
    std::function<QString()> dataDirectory;

    /// The running program: the application folder around the executable, the
    /// command line, the environment, the bundle's version, the process id, the
    /// current time and the data directory of the live defaults and environment.
    static Inputs live(int argc, char **argv);
};

/// True when `bundlePath` ends in ".app", no argument is "--no-crash-watchdog"
/// and ONDREL_CRASH_WATCHDOG is not exactly "off".
bool isArmed(const QString &bundlePath, const QStringList &arguments, const QMap<QString, QString> &environment);

/// The build as recorded in the runs file: every whitespace character
/// becomes "_", and a missing or empty build is "0".
QString sanitisedBuild(const QVariant &bundleVersion);

/// The watchdog's settings for a launch from `inputs` into the launch-guard
/// folder `directory`.
CrashWatchdogConfig watchdogConfig(const Inputs &inputs, const QString &directory, core::LaunchMode mode);

/// The launch guard's steps: when not armed, or when the data directory or its
/// "launch-guard" folder cannot be made, the default outcome and nothing else
/// (a folder that cannot be made, or a "runs" or "last-exit" that is not a
/// regular file, is logged at error level and kept in LaunchGuardState::problem).
/// Otherwise decides the mode from the recorded runs, reads the last exit,
/// installs the fatal-signal crash report (in "<data directory>/DiagnosticReports",
/// keeping the 20 newest reports), starts the watchdog (after `adjust` has seen
/// its settings; tests shorten its waits) and installs the quit hooks. A
/// watchdog that cannot start is logged and dropped: the mode still applies.
/// Stores the outcome's last exit in LaunchGuardState::lastExit in every case.
LaunchGuardOutcome begin(const Inputs &inputs, const std::function<void(CrashWatchdogConfig &)> &adjust = {});

/// begin(Inputs::live(argc, argv)). Call once, first thing in main(), before
/// the application object exists and before any thread starts.
LaunchGuardOutcome beginLive(int argc, char **argv);

} // namespace LaunchGuard

/// What main() calls: LaunchGuard::beginLive.
LaunchGuardOutcome runLaunchGuard(int argc, char **argv);

} // namespace ferrick::app
