/*
 * Drives an update from the feed check to the exchanged application folder as a state machine on
 * the main thread. Checks, downloads, unpacking and the exchange run as worker tasks that take
 * copies of what they need and post their results back. Each posted result carries the session
 * number it began with and is dropped if m_session has moved on. The staging folder is made before
 * the download and stays the engine's to remove until an install succeeds or the session fails.
 * The user driver shows each stage and returns the person's choices through callbacks.
 */
#include "FerrickUpdate/engine/UpdateEngine.h"

#include "FerrickUpdate/engine/UpdateArchive.h"
#include "FerrickUpdate/engine/UpdateBundleSwap.h"
#include "FerrickUpdate/engine/UpdateDownload.h"
#include "FerrickUpdate/engine/UpdateSignature.h"
#include "FerrickUpdate/engine/UpdateVersion.h"

#include "Platform/DefaultsStore.h"
#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/PropertyList.h"
#include "Platform/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace ferrick::update {

namespace {

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.update"), QStringLiteral("engine"));
    return logger;
}

/// The one application folder at the top of the unpacked update, or nothing.
QString findBundle(const QString &folder)
{
    // Hidden and system entries are counted too, so an archive with Ondrel.app and a stray dot
    // file gives two entries and is refused.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (entries.size() != 1)
        return {};
    const QFileInfo &entry = entries.first();
    // The link test is needed because isDir follows links and would accept a link to a folder
    // elsewhere.
    if (entry.isSymLink() || !entry.isDir() || !entry.fileName().endsWith(QStringLiteral(".app")))
        return {};
    return entry.absoluteFilePath();
}

} // namespace

// The link between the engine and tasks that may run after it. Tasks hold it weakly and use the
// engine pointer only on the main thread; the worker reads just the atomic flag. Downloads keep a
// raw pointer to that flag, so the worker must be joined before this is released.
struct UpdateEngine::Shared {
    UpdateEngine *engine = nullptr;
    std::atomic<bool> cancelled{false};
};

UpdateEngine::UpdateEngine(UpdateEngineConfig config, UpdateUserDriver &driver, platform::DefaultsStore &defaults,
                           platform::MainQueue &mainQueue, std::function<double()> now)
    : m_config(std::move(config))
    , m_driver(driver)
    , m_defaults(defaults)
    , m_mainQueue(mainQueue)
    , m_now(std::move(now))
    , m_shared(std::make_shared<Shared>())
    , m_worker(std::make_unique<platform::SerialQueue>(QStringLiteral("ondrel.updater")))
{
    m_shared->engine = this;
}

UpdateEngine::~UpdateEngine()
{
    // The order matters: setting the flag first keeps the join below from waiting for a whole
    // download, and the join must come before staged files are discarded, or an extraction could
    // still be writing into them.
    m_shared->cancelled = true;
    if (m_scheduleTaskId)
        m_mainQueue.cancel(m_scheduleTaskId);
    // Joins a running transfer (the cancel flag ends it at its next progress call).
    m_worker.reset();
    m_shared->engine = nullptr;
    if (m_state != State::Installing)
        discardStaged();
}

void UpdateEngine::start()
{
    scheduleNextCheck();
}

bool UpdateEngine::automaticallyChecksForUpdates() const
{
    // A stored choice wins; the configured default counts only while nothing is stored.
    return m_defaults.boolValue(automaticChecksKey).value_or(m_config.automaticChecksByDefault);
}

void UpdateEngine::setAutomaticallyChecksForUpdates(bool enabled)
{
    m_defaults.setValue(automaticChecksKey, enabled);
    // Setting the schedule anew also drops a pending check when automatic checks were just
    // switched off.
    scheduleNextCheck();
}

std::optional<double> UpdateEngine::lastUpdateCheckDate() const
{
    return m_defaults.doubleValue(lastCheckKey);
}

void UpdateEngine::scheduleNextCheck()
{
    // Cancelling first keeps at most one scheduled task pending; an id of 0 means there is none.
    if (m_scheduleTaskId) {
        m_mainQueue.cancel(m_scheduleTaskId);
        m_scheduleTaskId = 0;
    }
    if (!automaticallyChecksForUpdates())
        return;
    // With an interval of 86400 s, a check 80000 s ago gives a delay of 6400 s. One 90000 s ago,
    // or no stored check at all, gives 0, which the grace time then raises to 60 s by default.
    double delay = 0;
    if (const std::optional<double> last = lastUpdateCheckDate()) {
        const double elapsed = m_now() - *last;
        // A last check in the future means the clock went back: due now.
        delay = elapsed < 0 ? 0 : std::max(0.0, m_config.scheduledCheckInterval - elapsed);
    }
    // Never in the middle of launching.
    delay = std::max(delay, m_config.launchGraceSeconds);
    m_scheduleTaskId = m_mainQueue.postAfter(delay, [weak = std::weak_ptr<Shared>(m_shared)] {
        const auto shared = weak.lock();
        if (!shared || !shared->engine)
            return;
        // This task is already running, so its id is cleared before scheduleNextCheck could try to
        // cancel it.
        shared->engine->m_scheduleTaskId = 0;
        shared->engine->checkForUpdatesInBackground();
        shared->engine->scheduleNextCheck();
    });
}

void UpdateEngine::checkForUpdates()
{
    switch (m_state) {
    case State::Idle:
        startCheck(true);
        return;
    case State::FoundWaiting:
        // The background check already left its result in m_item, so it is shown without asking
        // the feed again.
        showFound(true);
        return;
    case State::ReadyToInstall:
        // Left for later: offer it again.
        m_driver.showReadyToInstallAndRelaunch([this, session = m_session](bool installNow) {
            if (session == m_session)
                answerReady(installNow);
        });
        return;
    default:
        // Work or a question is already under way, so a second request only brings its window
        // forward.
        m_driver.showUpdateInFocus();
        return;
    }
}

void UpdateEngine::checkForUpdatesInBackground()
{
    if (m_state == State::Idle)
        startCheck(false);
}

void UpdateEngine::startCheck(bool userInitiated)
{
    m_state = State::Checking;
    m_userInitiated = userInitiated;
    // A new number makes callbacks from earlier sessions fail their comparison.
    ++m_session;
    if (userInitiated)
        m_driver.showCheckingForUpdates();
    UpdateDownload::Options options;
    options.allowLoopbackHttp = m_config.allowLoopbackHttp;
    options.caFile = m_config.caFile;
    options.maxBytes = m_config.maxFeedBytes;
    options.cancelled = &m_shared->cancelled;
    // The task works on copies and never touches engine members from the worker thread. The main
    // queue is held by reference and must therefore outlive the worker.
    m_worker->async([weak = std::weak_ptr<Shared>(m_shared), &queue = m_mainQueue, url = m_config.feedURL, options,
                     currentBuild = m_config.currentBuild, userInitiated, session = m_session] {
        QByteArray body;
        const UpdateDownload::Result fetched = UpdateDownload::fetch(url, options, body);
        QString error = fetched.error;
        std::optional<AppcastItem> found;
        if (fetched.ok) {
            const Appcast::ParseResult parsed = Appcast::parse(body);
            error = parsed.error;
            if (error.isEmpty())
                found = Appcast::bestUpdate(parsed.items, currentBuild);
        }
        // Back on the main thread, the engine may be gone or in another session; the result is
        // then dropped.
        queue.post([weak, error, found, userInitiated, session] {
            const auto shared = weak.lock();
            if (shared && shared->engine && shared->engine->m_session == session)
                shared->engine->finishCheck(userInitiated, error, found);
        });
    });
}

void UpdateEngine::finishCheck(bool userInitiated, const QString &error, std::optional<AppcastItem> found)
{
    // Failed checks are stamped too, so the schedule counts from the last attempt, not the last
    // success.
    m_defaults.setValue(lastCheckKey, m_now());
    if (!error.isEmpty()) {
        log().notice(QStringLiteral("update check failed: %1").arg(error));
        // Only a person who asked sees the error; a failed background check ends with a log entry.
        if (userInitiated) {
            fail(error);
        } else {
            m_state = State::Idle;
            endSession();
        }
        return;
    }
    if (!found) {
        m_state = State::Idle;
        if (userInitiated)
            m_driver.showUpToDate(QStringLiteral("This is the newest version of Ondrel."));
        endSession();
        return;
    }
    log().notice(QStringLiteral("update found: %1 (%2)").arg(found->displayVersion, found->version));
    m_item = std::move(found);
    // Without reminder hooks even a background find is shown at once. If the hooks decline, m_item
    // is kept and the session stays open; further background checks do nothing until
    // checkForUpdates shows the item.
    if (!userInitiated && m_reminder && !m_reminder->shouldHandleShowingScheduledUpdate(false)) {
        // Gentle: a badge now, the window when the person asks for it.
        m_reminder->willHandleShowingUpdate(false, false);
        m_state = State::FoundWaiting;
        return;
    }
    showFound(userInitiated);
}

void UpdateEngine::showFound(bool userInitiated)
{
    // Set before the driver is called, so that an answer given from inside the call passes the
    // state test. Once an answer has moved the state on, a second one is ignored. The callback
    // holds the engine directly, so the driver may answer only while the engine lives.
    m_state = State::AwaitingChoice;
    m_userInitiated = userInitiated;
    if (m_reminder)
        m_reminder->willHandleShowingUpdate(true, userInitiated);
    m_driver.showUpdateFound(*m_item, userInitiated, [this, session = m_session](UpdateUserDriver::FoundChoice choice) {
        if (session == m_session && m_state == State::AwaitingChoice)
            answerFound(choice);
    });
}

void UpdateEngine::answerFound(UpdateUserDriver::FoundChoice choice)
{
    if (m_reminder)
        m_reminder->didReceiveUserAttention();
    // Later forgets the item and ends the session, so a following check can find the same update
    // again. Nothing is staged yet, so there is nothing to remove.
    if (choice == UpdateUserDriver::FoundChoice::Later) {
        m_state = State::Idle;
        m_item.reset();
        m_driver.dismissUpdateInstallation();
        endSession();
        return;
    }
    startDownload();
}

// Runs on the main thread up to the worker task. Each failed precondition goes through fail, which
// also returns the state to Idle.
void UpdateEngine::startDownload()
{
    // Everything that would make the install fail is found out before the
    // person waits for a download.
    if (const std::optional<QString> why = UpdateBundleSwap::whyNotReplaceable(m_config.bundlePath)) {
        fail(*why);
        return;
    }
    UpdateDownload::Options options;
    options.allowLoopbackHttp = m_config.allowLoopbackHttp;
    options.caFile = m_config.caFile;
    // The announced length is also the download limit, so a server sending more is cut off. A
    // length above maxArchiveBytes is refused below before any request is made.
    options.maxBytes = std::min(m_item->length, m_config.maxArchiveBytes);
    options.cancelled = &m_shared->cancelled;
    if (!UpdateDownload::isAllowedUrl(m_item->url, options)) {
        fail(QStringLiteral("The update's download address is not a secure (HTTPS) address."));
        return;
    }
    if (m_item->length > m_config.maxArchiveBytes) {
        fail(QStringLiteral("The update is larger than Ondrel accepts."));
        return;
    }
    if (!QDir().mkpath(m_config.cacheFolder)) {
        fail(QStringLiteral("The update could not be saved in %1.").arg(m_config.cacheFolder));
        return;
    }
    // Kept in a member from the start, so that fail and the destructor can remove the folder
    // whatever happens later.
    m_stagingFolder = UpdateBundleSwap::makeStagingFolder(m_config.bundlePath);
    if (m_stagingFolder.isEmpty()) {
        fail(QStringLiteral("The update could not be unpacked next to Ondrel."));
        return;
    }
    m_state = State::Downloading;
    m_driver.showDownloadStarted();

    const quint64 session = m_session;
    const std::weak_ptr<Shared> weak = m_shared;
    platform::MainQueue &queue = m_mainQueue;
    // Shared because the callback is stored as a copyable function and must remember its last
    // report. The -1 lets the first report through, even one of 0 bytes.
    auto lastPosted = std::make_shared<qint64>(-1);
    const qint64 expected = m_item->length;
    // For an update of 5000000 bytes the step is 50000: after a report at 1000000, 1040000 is
    // skipped and 1050000 is posted. The full size is let through however small the last step.
    // Below 100 bytes the step is 0 and every change is posted.
    options.progress = [weak, &queue, session, lastPosted, expected](qint64 received, qint64) {
        // About a hundred progress reports per download, never one per packet.
        if (received == *lastPosted
            || (*lastPosted >= 0 && received - *lastPosted < expected / 100 && received != expected))
            return;
        *lastPosted = received;
        queue.post([weak, session, received, expected] {
            const auto shared = weak.lock();
            if (shared && shared->engine && shared->engine->m_session == session
                && shared->engine->m_state == State::Downloading)
                shared->engine->m_driver.showDownloadProgress(received, expected);
        });
    };
    // A fresh name for each download keeps it from meeting a file left by another.
    const QString archivePath = QDir(m_config.cacheFolder).filePath(
        QStringLiteral("update-%1.download").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    m_worker->async([weak, &queue, session, options, item = *m_item, archivePath, staging = m_stagingFolder,
                     publicKey = m_config.publicKey, currentBuild = m_config.currentBuild] {
        // The single way out of the task: it deletes the archive whatever the outcome, then posts
        // the result. Capturing by reference is fine here because it is called only while the task
        // runs; the posted closure takes copies.
        auto finish = [&](const QString &error, const QString &bundle) {
            QFile::remove(archivePath);
            queue.post([weak, session, error, bundle] {
                const auto shared = weak.lock();
                if (shared && shared->engine && shared->engine->m_session == session)
                    shared->engine->finishDownload(error, bundle);
            });
        };
        const UpdateDownload::Result fetched = UpdateDownload::fetchToFile(item.url, options, archivePath);
        if (!fetched.ok)
            return finish(fetched.error, {});
        // The download limit stops a file that is too long, and this catches one that is too
        // short. For an announced 1000 bytes, 1001 fail in the transfer and 999 fail here.
        if (QFileInfo(archivePath).size() != item.length)
            return finish(QStringLiteral("The update is damaged: its size is not the announced size."), {});
        // Nothing of the archive is read as an archive before its signature holds.
        if (!UpdateSignature::verifyFile(archivePath, item.edSignature, publicKey, item.length))
            return finish(QStringLiteral("The update is not signed by Ondrel's makers; it was not installed."), {});
        // m_state and the driver belong to the main thread, so the worker posts the change instead
        // of making it.
        queue.post([weak, session] {
            const auto shared = weak.lock();
            if (shared && shared->engine && shared->engine->m_session == session) {
                shared->engine->m_state = State::Extracting;
                shared->engine->m_driver.showExtractionStarted();
            }
        });
        const UpdateArchive::Result unpacked = UpdateArchive::extract(archivePath, staging);
        if (!unpacked.ok)
            return finish(unpacked.error, {});
        const QString bundle = findBundle(staging);
        if (bundle.isEmpty())
            return finish(QStringLiteral("The update does not contain one application folder."), {});
        const std::optional<QVariantMap> info =
            platform::PropertyList::readFile(bundle + QStringLiteral("/Contents/Info.plist"));
        // A missing or unreadable Info.plist gives an empty build and is refused. So is an equal
        // build, and so is a properly signed older archive that the feed announces under a higher
        // number.
        const QString newBuild = info ? info->value(QStringLiteral("CFBundleVersion")).toString() : QString();
        // The feed is not signed; the archive is. Its own build number decides.
        if (newBuild.isEmpty() || UpdateVersion::compare(newBuild, currentBuild) <= 0)
            return finish(QStringLiteral("The update is not newer than this version of Ondrel."), {});
        finish({}, bundle);
    });
}

void UpdateEngine::finishDownload(const QString &error, const QString &stagedBundle)
{
    // The staging folder may be partly filled by now; fail removes it.
    if (!error.isEmpty()) {
        log().notice(QStringLiteral("update refused: %1").arg(error));
        fail(error);
        return;
    }
    m_stagedBundle = stagedBundle;
    m_state = State::ReadyToInstall;
    // Until the offer is answered, quitting does not install the update; the destructor then
    // discards the staged copy.
    m_installOnQuit = false;
    m_driver.showReadyToInstallAndRelaunch([this, session = m_session](bool installNow) {
        if (session == m_session && m_state == State::ReadyToInstall)
            answerReady(installNow);
    });
}

void UpdateEngine::answerReady(bool installNow)
{
    const std::weak_ptr<Shared> weak = m_shared;
    const quint64 session = m_session;
    // May be kept by the delegate and called much later. It works only while this session still
    // waits in ReadyToInstall, so a second call, or one after the install began, does nothing.
    auto installer = [weak, session] {
        const auto shared = weak.lock();
        if (shared && shared->engine && shared->engine->m_session == session
            && shared->engine->m_state == State::ReadyToInstall)
            shared->engine->install(true);
    };
    // From here on the update is installed when Ondrel quits at the latest: a
    // relaunch held back (the person chose Wait, or has not answered yet) is
    // not a reason to throw the download away.
    m_installOnQuit = true;
    if (installNow) {
        // A delegate that returns true has taken over the installer and decides when to call it;
        // without a delegate the install starts at once.
        if (m_delegate && m_delegate->shouldPostponeRelaunch(installer))
            return;
        installer();
        return;
    }
    // Session and state stay as they are, unlike after Later on a found update: the staged copy
    // remains valid and checkForUpdates can offer it again.
    m_driver.dismissUpdateInstallation();
    if (m_reminder)
        m_reminder->willFinishUpdateSession();
    if (m_delegate)
        m_delegate->willInstallOnQuit(installer);
}

void UpdateEngine::install(bool relaunch)
{
    m_state = State::Installing;
    m_driver.showInstalling(!relaunch);
    // Exchanging the folders and removing the old copy touch the disk: the
    // worker does it. The old copy lands in the staging folder, which goes too.
    auto swap = [staged = m_stagedBundle, bundle = m_config.bundlePath, staging = m_stagingFolder] {
        const UpdateBundleSwap::Result swapped = UpdateBundleSwap::exchange(staged, bundle);
        if (swapped.ok)
            UpdateBundleSwap::removeTree(staging);
        return swapped;
    };
    if (!relaunch) {
        // Ondrel is quitting: the new folder is in place before the program ends.
        finishInstall(m_worker->sync(swap), false);
        return;
    }
    m_worker->async([weak = std::weak_ptr<Shared>(m_shared), &queue = m_mainQueue, session = m_session, swap] {
        const UpdateBundleSwap::Result swapped = swap();
        queue.post([weak, session, swapped] {
            const auto shared = weak.lock();
            if (shared && shared->engine && shared->engine->m_session == session
                && shared->engine->m_state == State::Installing)
                shared->engine->finishInstall(swapped, true);
        });
    });
}

void UpdateEngine::finishInstall(const UpdateBundleSwap::Result &swapped, bool relaunch)
{
    if (!swapped.ok) {
        fail(swapped.error);
        return;
    }
    // The swap already removed the folder, so the paths are forgotten and nothing tries to delete
    // them again. The state stays Installing, which keeps new checks from starting while the
    // program is replaced.
    m_stagingFolder.clear();
    m_stagedBundle.clear();
    log().notice(QStringLiteral("update installed: %1").arg(m_item ? m_item->displayVersion : QString()));
    if (relaunch && m_config.relaunch)
        m_config.relaunch();
}

void UpdateEngine::applicationWillTerminate()
{
    // Ends a running transfer at its next progress call. The flag is not set back, so later
    // transfers of this engine stop as well; the exchange does not look at it.
    m_shared->cancelled = true;
    if (m_state == State::ReadyToInstall && m_installOnQuit)
        install(false);
}

// Common end for errors the person should see: it removes staged files, returns to Idle, shows the
// message and closes the session.
void UpdateEngine::fail(const QString &message)
{
    discardStaged();
    m_state = State::Idle;
    m_item.reset();
    m_driver.showUpdateError(message);
    endSession();
}

void UpdateEngine::endSession()
{
    // Raising the number here as well makes answers and worker results still on their way stale at
    // once, not only when the next check starts.
    ++m_session;
    if (m_reminder)
        m_reminder->willFinishUpdateSession();
}

void UpdateEngine::discardStaged()
{
    // The test is essential: removeTree with an empty path would act on the current folder.
    // Clearing both paths makes a repeated call harmless.
    if (!m_stagingFolder.isEmpty())
        UpdateBundleSwap::removeTree(m_stagingFolder);
    m_stagingFolder.clear();
    m_stagedBundle.clear();
}

} // namespace ferrick::update
