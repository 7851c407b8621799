#pragma once

#include "FerrickLimits/CodexAppServerLimitsSource.h"
#include "FerrickLimits/LimitsReading.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class DefaultsStore;
class PowerSaverMode;
}

namespace ferrick::limits {

/// Builds the application's Codex reader and keeps exactly one app-server
/// source per snapshot file for the whole process.
namespace CodexLimitsAssembly {

/// What the live reader takes from the process; `fromProcess()` fills it in.
struct Environment {
    QString home;
    /// The PATH value, read once when a source is made.
    std::optional<QString> path;
    /// The version the session introduces itself with.
    QString clientVersion = QStringLiteral("1");
    /// Whether the machine saves power; asked on the polling thread.
    std::function<bool()> isLowPower;
    /// Whether live readings are switched on; asked on the polling thread.
    /// Empty: "ferrick.limits.codexAppServerEnabled" in the defaults, which
    /// may be read on the main thread only.
    std::function<bool()> isEnabled;
    /// The app server's arguments and time limits (tests shorten them).
    QStringList fetchArguments;
    double initializeTimeout = 8;
    double requestTimeout = 3;
    double terminationGrace = 1;
    std::shared_ptr<CodexAppServerLogging> logger;

    /// The home folder, PATH, the compiled-in version, low power from
    /// `powerSaver` (its power-saving mode, or performance held back because
    /// the machine is hot; none: never low power), the default arguments and
    /// time limits, and the log.
    static Environment fromProcess(std::shared_ptr<const platform::PowerSaverMode> powerSaver = nullptr);
};

/// With `sessionsRoot`, a plain rollout reader over it (no app-server source
/// is made or used). Without, a merged reader of "<home>/.codex/sessions" and
/// the shared source for `storeFilePath`. The source's switch is the
/// environment's `isEnabled`, else "ferrick.limits.codexAppServerEnabled"
/// read from `defaults` on the polling thread (then the main thread);
/// `defaults` must outlive every reader built on it.
std::unique_ptr<CodexLimitsReading> live(const std::optional<QString> &sessionsRoot, const QString &storeFilePath,
                                         const platform::DefaultsStore &defaults,
                                         const Environment &environment = Environment::fromProcess());

/// The shared source for a snapshot file (the path is cleaned first, so
/// "a/../b" and "b" share one); made on first use with `environment`.
std::shared_ptr<CodexAppServerLimitsSource> sharedSource(const QString &storeFilePath,
                                                         const platform::DefaultsStore &defaults,
                                                         const Environment &environment);

/// Cancels the running session of every source made so far. Schedules,
/// snapshots and pauses stay. Any thread.
void cancelRunningStarts();

} // namespace CodexLimitsAssembly

} // namespace ferrick::limits
