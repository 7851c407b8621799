/*
 * Wires the Codex readers together and holds the process-wide registry of app-server sources.
 * live() chooses between a plain rollout reader and a merged one, and only the merged one goes
 * through sharedSource(), which finds or makes the source for a snapshot path. The registry's
 * mutex guards the map alone; cancelRunningStarts() copies the sources out before it acts on them.
 */
#include "FerrickLimits/CodexLimitsAssembly.h"

#include "FerrickCore/FerrickVersion.h"
#include "FerrickLimits/CodexLimitsMergedReader.h"
#include "FerrickLimits/CodexLimitsReader.h"
#include "FerrickLimits/LiveCodexAppServerFetcher.h"
#include "Platform/DefaultsStore.h"
#include "Platform/PowerSaverMode.h"
#include "Platform/XdgPaths.h"

#include <QDateTime>
#include <QDir>

#include <map>
#include <mutex>

namespace ferrick::limits::CodexLimitsAssembly {

namespace {

/// Every source of the process, by cleaned snapshot path. Entries are never
/// removed; at exit each source cancels its session and joins its thread.
struct Sources {
    std::mutex mutex;
    std::map<QString, std::shared_ptr<CodexAppServerLimitsSource>> byPath;
};

Sources &sources()
{
    // Made on first use; the language guarantees that threads arriving together get one instance.
    static Sources instance;
    return instance;
}

double now()
{
    // Milliseconds to seconds since 1970, fraction kept: 1700000000123 becomes 1700000000.123.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

Environment Environment::fromProcess(std::shared_ptr<const platform::PowerSaverMode> powerSaver)
{
    Environment environment;
    // The lambda shares ownership of the power monitor, so it stays valid as long as a copy of the
    // function exists. Without a monitor isLowPower stays empty.
    if (powerSaver)
        environment.isLowPower = [powerSaver] { return powerSaver->isActive() || powerSaver->isThermallyLimited(); };
    environment.home = platform::xdg::homeDir();
    // An unset PATH leaves `path` none, and the search then uses the fixed folders alone.
    if (const QByteArray path = qgetenv("PATH"); !path.isNull())
        environment.path = QString::fromLocal8Bit(path);
    environment.clientVersion = core::FerrickVersion::marketing;
    environment.fetchArguments = LiveCodexAppServerFetcher::defaultArguments();
    environment.logger = std::make_shared<LoggerCodexAppServerLogger>();
    return environment;
}

std::shared_ptr<CodexAppServerLimitsSource> sharedSource(const QString &storeFilePath,
                                                         const platform::DefaultsStore &defaults,
                                                         const Environment &environment)
{
    // A relative path is made absolute first, so the key does not change meaning if the working
    // folder does.
    const QString key = QDir::cleanPath(QDir(storeFilePath).absolutePath());
    Sources &all = sources();
    // Held until the new source is in the map; otherwise two threads asking for one path could
    // each make a source.
    std::lock_guard lock(all.mutex);
    // A source already made is returned as it is: `defaults` and `environment` of this call are
    // then ignored.
    if (const auto found = all.byPath.find(key); found != all.byPath.end())
        return found->second;
    CodexAppServerLimitsSource::Collaborators collaborators;
    // The fallback asks the defaults anew at each call, so a changed setting is followed. It
    // captures them by reference, so they must still exist whenever the source asks.
    collaborators.isEnabled = environment.isEnabled ? environment.isEnabled : [&defaults] {
        return CodexAppServerLimitsSource::isEnabled(defaults);
    };
    collaborators.locator = std::make_shared<LiveCodexBinaryLocator>(
        LiveCodexBinaryLocator::standardSearchDirectories(environment.path, environment.home));
    collaborators.signatureChecker = std::make_shared<CodexBinaryOwnershipChecker>();
    collaborators.fetcher = std::make_shared<LiveCodexAppServerFetcher>(
        environment.fetchArguments, environment.initializeTimeout, environment.requestTimeout,
        environment.terminationGrace, environment.clientVersion);
    collaborators.store = CodexAppServerSnapshotStore(key);
    collaborators.isLowPower = environment.isLowPower;
    collaborators.clock = now;
    collaborators.logger = environment.logger;
    auto source = std::make_shared<CodexAppServerLimitsSource>(std::move(collaborators));
    all.byPath.emplace(key, source);
    return source;
}

std::unique_ptr<CodexLimitsReading> live(const std::optional<QString> &sessionsRoot, const QString &storeFilePath,
                                         const platform::DefaultsStore &defaults, const Environment &environment)
{
    const auto tailReader = std::make_shared<LiveLimitsTailReader>();
    // Returns before sharedSource(), so a given root never adds an entry to the registry.
    if (sessionsRoot)
        return std::make_unique<CodexLimitsReader>(*sessionsRoot, tailReader, CodexLimitsReader::defaultTailBytes);
    auto rollout = std::make_shared<CodexLimitsReader>(QDir(environment.home).filePath(QStringLiteral(".codex/sessions")),
                                                       tailReader, CodexLimitsReader::defaultTailBytes);
    return std::make_unique<CodexLimitsMergedReader>(std::move(rollout),
                                                     sharedSource(storeFilePath, defaults, environment));
}

void cancelRunningStarts()
{
    std::vector<std::shared_ptr<CodexAppServerLimitsSource>> all;
    {
        // The lock covers only the copying, so cancelRunning() cannot hold up or deadlock with a
        // thread in sharedSource(). A source made after the copy is not cancelled.
        Sources &registry = sources();
        std::lock_guard lock(registry.mutex);
        for (const auto &[path, source] : registry.byPath)
            all.push_back(source);
    }
    for (const auto &source : all)
        source->cancelRunning();
}

} // namespace ferrick::limits::CodexLimitsAssembly
