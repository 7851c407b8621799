/*
 * Decides at launch whether this process runs with crash protection, and in which launch mode. The
 * facts about the process are gathered into one Inputs value, so the later steps work from it
 * rather than asking the system again. From there begin checks that protection is wanted, finds
 * the data folder, derives the mode from the recorded runs, builds one config and hands it first
 * to the crash report handler, then to the watchdog. Failures handled on the way are logged, kept
 * as a problem or passed over, and the caller still gets an outcome.
 */
#include "FerrickApp/shell/LaunchGuard.h"

#include "FerrickApp/shell/CrashWatchdog.h"
#include "FerrickApp/shell/QuitHooks.h"
#include "FerrickApp/shell/ShellResources.h"

#include "FerrickCore/AppDataDirectory.h"
#include "FerrickCore/LaunchGuardFiles.h"
#include "FerrickCore/LaunchGuardPolicy.h"

#include "Platform/ApplicationBundle.h"
#include "Platform/FatalSignalHandler.h"
#include "Platform/JsonDefaultsStore.h"
#include "Platform/Logger.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <unistd.h>

namespace ferrick::app::LaunchGuard {

namespace {

// Pruning happens before this run's own report path is installed, so the folder can hold one
// report more than this.
constexpr int keptCrashReports = 20;

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick"), QStringLiteral("app.launchguard"));
    return logger;
}

// Turns a CreationError into a false result; other exceptions pass through. The error text is
// written only on failure.
bool createFolder(const QString &path, QString *error = nullptr)
{
    try {
        core::AppDataDirectory::createPrivateDirectory(path);
        return true;
    } catch (const core::AppDataDirectory::CreationError &failure) {
        if (error)
            *error = QString::fromStdString(failure.what());
        return false;
    }
}

/// Crash protection was asked for but cannot work this run: said at error
/// level and kept for the feedback report, never silently dropped.
void reportProblem(const QString &cause)
{
    const QString text = QStringLiteral("Crash protection is off: %1").arg(cause);
    log().error(text);
    LaunchGuardState::problem = text;
}

/// Old reports are of no further use to the watchdog; keep the newest few for people.
void pruneCrashReports(const QString &folder)
{
    // QDir::Time sorts newest first, so the loop starts at the first report past the limit: with
    // 23 reports, indices 20 to 22 go. Files without the .ips suffix are left alone.
    const QFileInfoList reports = QDir(folder).entryInfoList({QStringLiteral("*.ips")}, QDir::Files, QDir::Time);
    for (qsizetype i = keptCrashReports; i < reports.size(); ++i)
        QFile::remove(reports.at(i).filePath());
}

void installCrashReport(const CrashWatchdogConfig &config)
{
    if (!createFolder(config.crashReportsDirectory))
        return;
    pruneCrashReports(config.crashReportsDirectory);
    const qint64 start = qint64(std::floor(config.startedAt));
    // Start second and process ID together keep the runs apart: Ferrick started at 1700.9 with ID
    // 42 gets Ferrick-1700-42.ips.
    const QString path = QStringLiteral("%1/%2-%3-%4.ips")
                             .arg(config.crashReportsDirectory, config.processName)
                             .arg(start)
                             .arg(config.processID);
    const QJsonObject header{
        {QStringLiteral("app_name"), config.processName},
        {QStringLiteral("build"), config.build},
        {QStringLiteral("pid"), config.processID},
        {QStringLiteral("started"), start},
    };
    // Compact JSON holds no line breaks, so the header is exactly one line. It is built now
    // because a fatal signal handler cannot safely allocate memory or format JSON.
    const QByteArray preamble = QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n';
    if (!platform::FatalSignalHandler::install(path, preamble))
        log().error(QStringLiteral("cannot install the crash report handler for %1").arg(path));
}

} // namespace

Inputs Inputs::live(int argc, char **argv)
{
    Inputs inputs;
    const platform::ApplicationBundle bundle = platform::ApplicationBundle::main();
    inputs.bundlePath = bundle.bundlePath();
    for (int i = 0; i < argc; ++i)
        inputs.arguments.append(QString::fromLocal8Bit(argv[i]));
    inputs.environment = core::AppDataDirectory::processEnvironment();
    inputs.bundleVersion = bundle.infoValue(QStringLiteral("CFBundleVersion"));
    // The link resolves to the running binary; the result is empty when that file no longer
    // exists, hence the fallback name.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    inputs.processName = executable.isEmpty() ? QStringLiteral("Ferrick") : QFileInfo(executable).fileName();
    inputs.processID = qint64(::getpid());
    inputs.now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // Kept as a function so that the defaults store is opened only once begin has found the launch
    // armed.
    inputs.dataDirectory = [] {
        const platform::JsonDefaultsStore defaults(platform::JsonDefaultsStore::defaultPath(),
                                                   platform::JsonDefaultsStore::ExternalChanges::Ignore);
        return core::AppDataDirectory::base(defaults);
    };
    return inputs;
}

bool isArmed(const QString &bundlePath, const QStringList &arguments, const QMap<QString, QString> &environment)
{
    if (!bundlePath.endsWith(QStringLiteral(".app")))
        return false;
    if (arguments.contains(QStringLiteral("--no-crash-watchdog")))
        return false;
    const auto setting = environment.constFind(QStringLiteral("ONDREL_CRASH_WATCHDOG"));
    // Protection is on by default: only the exact lowercase value turns it off, so "OFF" or an
    // empty value leaves it armed.
    return setting == environment.constEnd() || *setting != QStringLiteral("off");
}

// A missing or non-string version becomes "0", and each whitespace character becomes an
// underscore: "1.2 b3" gives "1.2_b3". The mode decision and the watchdog config both use this
// form, so the two must keep agreeing.
QString sanitisedBuild(const QVariant &bundleVersion)
{
    QString build = bundleVersion.typeId() == QMetaType::QString ? bundleVersion.toString() : QString();
    if (build.isEmpty())
        return QStringLiteral("0");
    for (QChar &character : build) {
        if (character.isSpace())
            character = QLatin1Char('_');
    }
    return build;
}

CrashWatchdogConfig watchdogConfig(const Inputs &inputs, const QString &directory, core::LaunchMode mode)
{
    CrashWatchdogConfig config;
    config.startedAt = inputs.now;
    config.bundlePath = inputs.bundlePath;
    config.build = sanitisedBuild(inputs.bundleVersion);
    config.processName = inputs.processName.isEmpty() ? QStringLiteral("Ferrick") : inputs.processName;
    config.processID = inputs.processID;
    config.directory = directory;
    // The watchdog is told to restart the app only after a normal launch, not in any other mode.
    config.restart = mode == core::LaunchMode::Normal;
    config.opener = ShellResources::opener(inputs.bundlePath);
    config.restartIntervalSeconds = core::LaunchGuardPolicy::restartIntervalSeconds;
    // Reports go beside the guard's folder, not inside it: /data/guard gives
    // /data/DiagnosticReports. This relies on the directory having no trailing slash.
    config.crashReportsDirectory = QFileInfo(directory).path() + QStringLiteral("/DiagnosticReports");
    config.reportWaitSeconds = 20;
    config.throttleSleeper = QStringLiteral("/bin/sleep");
    config.scriptPath = ShellResources::file(inputs.bundlePath, ShellResources::watchdogScriptName);
    return config;
}

LaunchGuardOutcome begin(const Inputs &inputs, const std::function<void(CrashWatchdogConfig &)> &adjust)
{
    LaunchGuardOutcome outcome;
    LaunchGuardState::problem.reset();
    // Captures the outcome by reference, so each return publishes whatever last exit is known by
    // then; the early ones publish the default.
    const auto finish = [&outcome] {
        LaunchGuardState::lastExit = outcome.lastExit;
        return outcome;
    };
    if (!isArmed(inputs.bundlePath, inputs.arguments, inputs.environment))
        return finish();

    QString dataDirectory;
    try {
        dataDirectory = inputs.dataDirectory ? inputs.dataDirectory() : QString();
    } catch (...) {
        // Without a data folder there are no recorded runs to judge, so the launch goes on with
        // the default outcome.
        return finish();
    }
    if (dataDirectory.isEmpty())
        return finish();
    const core::LaunchGuardFiles files = core::LaunchGuardFiles::inDataDirectory(dataDirectory);
    QString folderError;
    if (!createFolder(files.directory, &folderError)) {
        reportProblem(files.problem().value_or(folderError));
        return finish();
    }
    // The watchdog refuses to record into a "runs" that is a folder or a pipe;
    // the launch still goes on with it, in case the file is mended meanwhile.
    if (const std::optional<QString> problem = files.problem())
        reportProblem(*problem);

    const QString build = sanitisedBuild(inputs.bundleVersion);
    const core::LaunchMode mode = core::LaunchGuardPolicy::mode(files.readRuns(), build, inputs.now);
    outcome.lastExit = files.readLastExit();
    outcome.mode = mode;

    CrashWatchdogConfig config = watchdogConfig(inputs, files.directory, mode);
    // Must come before both uses below, so that the report handler and the watchdog see the same
    // changed config.
    if (adjust)
        adjust(config);
    installCrashReport(config);
    try {
        // The holder keeps the watchdog alive after this function returns. The quit hooks need its
        // input descriptor, so they are installed only once spawning has succeeded.
        WatchdogHolder::live().kept = CrashWatchdog::spawn(config);
        QuitHooks::install(WatchdogHolder::live().kept->inputFileDescriptor());
    } catch (const CrashWatchdogError &error) {
        // The mode and last exit are already in the outcome, so a failed spawn does not change
        // what the caller gets.
        log().error(QStringLiteral("no crash watchdog this run: %1").arg(QString::fromStdString(error.what())));
    }
    return finish();
}

// Passes no adjustment, so the config is used just as watchdogConfig builds it.
LaunchGuardOutcome beginLive(int argc, char **argv)
{
    return begin(Inputs::live(argc, argv));
}

} // namespace ferrick::app::LaunchGuard

namespace ferrick::app {

LaunchGuardOutcome runLaunchGuard(int argc, char **argv)
{
    return LaunchGuard::beginLive(argc, argv);
}

} // namespace ferrick::app
