#pragma once

#include "FerrickUpdate/engine/Appcast.h"
#include "FerrickUpdate/engine/UpdateBundleSwap.h"
#include "FerrickUpdate/engine/UpdateUserDriver.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class DefaultsStore;
class MainQueue;
class SerialQueue;
} // namespace ferrick::platform

namespace ferrick::update {

struct UpdateEngineConfig {
    QUrl feedURL;
    /// The Ed25519 public key every archive must be signed with (32 bytes).
    QByteArray publicKey;
    /// The application folder replaced by an update ("…/Ondrel.app").
    QString bundlePath;
    /// This build's CFBundleVersion.
    QString currentBuild;
    /// Where archives are downloaded to.
    QString cacheFolder;
    /// Test builds only: plain HTTP to loopback addresses, a CA file of their own.
    bool allowLoopbackHttp = false;
    QString caFile;
    /// The engine's own schedule of background checks.
    double scheduledCheckInterval = 86400;
    /// No scheduled check comes sooner than this after the schedule is set,
    /// so none lands in the middle of launching.
    double launchGraceSeconds = 60;
    /// Whether automatic checks are on while the person never chose.
    bool automaticChecksByDefault = true;
    qint64 maxFeedBytes = 4 << 20;
    qint64 maxArchiveBytes = qint64(1) << 30;
    /// Starts the installed folder's program once this one ends, then quits.
    /// Called after a successful install that relaunches.
    std::function<void()> relaunch;
};

/// The update engine: checks the feed, shows what it found through the user
/// driver, downloads with progress, verifies the Ed25519 signature before
/// anything is unpacked, unpacks safely next to the application folder and
/// exchanges the folders atomically. Network and disk work (the exchange
/// included) run on its own worker thread; everything else on the main
/// thread. The automatic-check flag and the last check date persist in the
/// defaults.
class UpdateEngine final
{
public:
    enum class State { Idle, Checking, FoundWaiting, AwaitingChoice, Downloading, Extracting, ReadyToInstall, Installing };

    inline static const QString automaticChecksKey = QStringLiteral("ferrick.update.automaticChecks");
    inline static const QString lastCheckKey = QStringLiteral("ferrick.update.lastCheckTime");

    UpdateEngine(UpdateEngineConfig config, UpdateUserDriver &driver, platform::DefaultsStore &defaults,
                 platform::MainQueue &mainQueue, std::function<double()> now);
    /// Cancels a running transfer and joins the worker.
    ~UpdateEngine();
    UpdateEngine(const UpdateEngine &) = delete;
    UpdateEngine &operator=(const UpdateEngine &) = delete;

    void setDelegate(UpdateEngineDelegate *delegate) { m_delegate = delegate; }
    void setReminderHooks(UpdateReminderHooks *hooks) { m_reminder = hooks; }

    /// Starts the own schedule (when automatic checks are on).
    void start();

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);
    std::optional<double> lastUpdateCheckDate() const;

    /// A check the person asked for; brings a waiting update forward instead.
    void checkForUpdates();
    /// A check nobody asked for; nothing while a session runs.
    void checkForUpdatesInBackground();

    /// Ondrel quits: a downloaded update left for later, or whose relaunch the
    /// delegate holds back, is installed now, without relaunching.
    void applicationWillTerminate();

    State state() const { return m_state; }
    const std::optional<AppcastItem> &pendingItem() const { return m_item; }

private:
    struct Shared;

    void startCheck(bool userInitiated);
    void finishCheck(bool userInitiated, const QString &error, std::optional<AppcastItem> found);
    void showFound(bool userInitiated);
    void answerFound(UpdateUserDriver::FoundChoice choice);
    void startDownload();
    void finishDownload(const QString &error, const QString &stagedBundle);
    void answerReady(bool installNow);
    /// Exchanges the folders on the worker; when Ondrel quits (no relaunch)
    /// it waits for the exchange.
    void install(bool relaunch);
    void finishInstall(const UpdateBundleSwap::Result &swapped, bool relaunch);
    void fail(const QString &message);
    void endSession();
    void scheduleNextCheck();
    void discardStaged();

    UpdateEngineConfig m_config;
    UpdateUserDriver &m_driver;
    platform::DefaultsStore &m_defaults;
    platform::MainQueue &m_mainQueue;
    std::function<double()> m_now;
    UpdateEngineDelegate *m_delegate = nullptr;
    UpdateReminderHooks *m_reminder = nullptr;

    State m_state = State::Idle;
    bool m_userInitiated = false;
    std::optional<AppcastItem> m_item;
    QString m_stagingFolder;
    QString m_stagedBundle;
    bool m_installOnQuit = false;
    quint64 m_session = 0;
    quint64 m_scheduleTaskId = 0;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<platform::SerialQueue> m_worker;
};

} // namespace ferrick::update
