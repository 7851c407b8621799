/*
 * Drives the update engine without a window, for a test that sends commands and reads a snapshot
 * file. start() checks the configuration, builds the engine and listens; a valid command starts a
 * check. The engine then calls back through the driver methods, which record the state and answer
 * both questions in favour of installing at once. stop() undoes start(), listener first, and also
 * runs on destruction.
 */
#include "FerrickApp/updates/UpdaterTestChannel.h"

#include "FerrickUpdate/UpdatePolicy.h"

#include "Platform/DistributedNotificationCenter.h"
#include "Platform/Logger.h"
#include "Platform/SnapshotWriter.h"
#include "Platform/TestControlChannel.h"

namespace ferrick::app {

namespace {

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.update"), QStringLiteral("testcontrol"));
    return logger;
}

namespace tc = update::UpdaterInstallTestControl;

} // namespace

UpdaterTestChannel::UpdaterTestChannel(std::optional<QUrl> feedURL, Environment environment)
    : m_feedURL(std::move(feedURL))
    , m_environment(std::move(environment))
{
    // Settled once here, so every later write goes to the same file.
    if (m_environment.snapshotPath.isEmpty())
        m_environment.snapshotPath =
            platform::TestControlChannel::defaultSnapshotPath(update::UpdaterInstallTestControl::feature);
}

UpdaterTestChannel::~UpdaterTestChannel()
{
    stop();
}

// Each write replaces the whole snapshot, so the file holds only the latest state and a reader may
// miss a short one. The last found version goes along with every state, and is empty until
// something has been found.
void UpdaterTestChannel::write(tc::State state, const QString &detail)
{
    // Write errors are ignored: the test reads what it finds.
    platform::SnapshotWriter::writeBytes(m_environment.snapshotPath,
                                         tc::outcomeJSON(state, detail, m_foundVersion, m_environment.now()),
                                         platform::SnapshotWriter::Durability::Replaced);
}

void UpdaterTestChannel::start()
{
    log().notice(QStringLiteral("test updater control ARMED — this build accepts update commands over local IPC, "
                                "feed %1")
                     .arg(m_feedURL ? m_feedURL->toString() : QStringLiteral("the bundle's own SUFeedURL (no override)")));
    update::UpdateEngineConfig config = m_environment.config;
    // A feed given for the test wins over the shipping feed.
    config.feedURL = m_feedURL.value_or(m_environment.shippingFeed);
    // Only the feed the test armed may be plain HTTP, and only on loopback.
    config.allowLoopbackHttp = m_feedURL.has_value();
    config.automaticChecksByDefault = false;
    QString failure;
    // An Ed25519 public key is exactly 32 bytes long. Both checks come before the engine and the
    // listener exist, so after a failure the channel hears no commands and the error snapshot
    // stays.
    if (config.publicKey.size() != 32)
        failure = QStringLiteral("no usable SUPublicEDKey in this build");
    else if (!config.feedURL.isValid() || config.feedURL.isEmpty())
        failure = QStringLiteral("no feed");
    if (!failure.isEmpty()) {
        write(tc::State::Error, QStringLiteral("startUpdater failed: ") + failure);
        log().error(QStringLiteral("test updater control: startUpdater failed: %1").arg(failure));
        return;
    }
    // The engine's own schedule is not started: only commands check.
    m_engine = std::make_unique<update::UpdateEngine>(config, *this, m_environment.defaults, m_environment.mainQueue,
                                                      m_environment.now);
    // Listening starts after the engine is built, since a command uses it directly.
    m_observer = m_environment.notifications.observe(tc::commandNotification,
                                                     [this](const platform::NotificationUserInfo &info) {
                                                         if (!tc::parse(info)) {
                                                             log().notice(QStringLiteral(
                                                                 "test updater control: ignored an unparseable command"));
                                                             return;
                                                         }
                                                         log().notice(QStringLiteral(
                                                             "test updater control: starting a user-initiated check"));
                                                         if (m_engine)
                                                             m_engine->checkForUpdates();
                                                     });
    // Written last: a test that sees this state can send its command, because the listener is
    // already in place.
    write(tc::State::Armed);
}

void UpdaterTestChannel::stop()
{
    // The listener goes first, so that no command can reach an engine that is being taken down.
    // Calling this twice does no harm, as both members are then already empty.
    m_observer.reset();
    // Cancels a running transfer and joins the engine's thread before the
    // channel (its user driver) goes.
    m_engine.reset();
}

void UpdaterTestChannel::showCheckingForUpdates()
{
    write(tc::State::Checking);
}

void UpdaterTestChannel::showUpdateFound(const update::AppcastItem &item, bool, std::function<void(FoundChoice)> reply)
{
    // Stored before the write, so the snapshot for this state already carries the version. The
    // reply comes last because it may lead straight to the next state, whose snapshot this one
    // would otherwise overwrite.
    m_foundVersion = item.displayVersion;
    write(tc::State::Found, item.displayVersion);
    log().notice(QStringLiteral("test updater control: found %1 — answering install").arg(item.displayVersion));
    reply(FoundChoice::Install);
}

void UpdaterTestChannel::showUpToDate(const QString &message)
{
    write(tc::State::NoUpdate, message);
}

void UpdaterTestChannel::showDownloadStarted()
{
    write(tc::State::Downloading);
}

// Progress is not recorded, so the downloading snapshot stands until the next state instead of
// being rewritten again and again.
void UpdaterTestChannel::showDownloadProgress(qint64, qint64) {}

void UpdaterTestChannel::showExtractionStarted()
{
    write(tc::State::Extracting);
}

void UpdaterTestChannel::showReadyToInstallAndRelaunch(std::function<void(bool installNow)> reply)
{
    // Recorded before the reply for the same reason as in showUpdateFound(): the answer may start
    // the installation at once.
    write(tc::State::ReadyToRelaunch);
    log().notice(QStringLiteral("test updater control: ready — answering install-and-relaunch"));
    reply(true);
}

void UpdaterTestChannel::showInstalling(bool applicationTerminated)
{
    write(tc::State::Installing,
          applicationTerminated ? QStringLiteral("terminated=true") : QStringLiteral("terminated=false"));
}

void UpdaterTestChannel::showUpdateError(const QString &message)
{
    log().error(QStringLiteral("test updater control: updater error: %1").arg(message));
    write(tc::State::Error, message);
}

void UpdaterTestChannel::showUpdateInFocus() {}

void UpdaterTestChannel::dismissUpdateInstallation() {}

} // namespace ferrick::app
