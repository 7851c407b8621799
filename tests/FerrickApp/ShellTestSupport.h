#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>

namespace ferrick::app::testsupport {

/// Waits, without sleeping, until `condition` holds: re-checks it whenever a
/// file in one of `folders` is created, written, moved in or removed
/// (inotify), or at the latest every `recheckSeconds`. False at the deadline.
bool waitForFiles(const QStringList &folders, const std::function<bool()> &condition, double timeoutSeconds,
                  double recheckSeconds = 1.0);

/// Waits until process `pid` (child or not) has ended, through a pidfd. True
/// when it ended (or was already gone) before the deadline.
bool waitForProcessExit(pid_t pid, double timeoutSeconds);

/// A folder laid out like the application folder:
///   <root>/<name>.app/Contents/Info.plist
///   <root>/<name>.app/Contents/MacOS/<program> and ondrel-open
///   <root>/<name>.app/Contents/MacOS/Ferrick_FerrickApp.bundle/{crash-watchdog.sh,relaunch.sh}
struct TestAppFolder {
    QString bundlePath;
    QString executablePath;
    QString openerPath;

    /// Copies the built `program` and opener into a new folder under `root`;
    /// `buildVersion` is written as CFBundleVersion unless empty.
    static TestAppFolder make(const QString &root, const QString &name, const QString &program,
                              const QString &buildVersion);
};

/// The text of a file ("" when it cannot be read).
QString readText(const QString &path);
/// The non-empty lines of a file.
QStringList readLines(const QString &path);

} // namespace ferrick::app::testsupport
