#pragma once

#include "FerrickUpdate/UpdaterInstallTestControl.h"
#include "FerrickUpdate/engine/UpdateEngine.h"
#include "FerrickUpdate/engine/UpdateUserDriver.h"

#include "FerrickCoreTypes/Signal.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class DefaultsStore;
class DistributedNotificationCenter;
class MainQueue;
} // namespace ferrick::platform

namespace ferrick::app {

/// The updater's test-control channel: replaces the production updater for
/// one run of a test build, checks when told ("cmd" = "check" on
/// "app.ferrick.test.updater.command"), installs whatever newer build it finds
/// without a window, and writes each step to the snapshot file. The engine
/// behind it is the production one: HTTPS (plain HTTP only to loopback),
/// lengths and Ed25519 signatures against the bundle's key are checked here
/// too, so the channel cannot install anything the real updater would refuse.
/// Main thread only.
class UpdaterTestChannel final : public update::UpdateUserDriver
{
public:
    struct Environment {
        platform::DefaultsStore &defaults;
        platform::MainQueue &mainQueue;
        platform::DistributedNotificationCenter &notifications;
        std::function<double()> now;
        /// The engine's settings without feed; the feed comes from `feedURL`
        /// or, when absent, from `shippingFeed`.
        update::UpdateEngineConfig config;
        QUrl shippingFeed;
        /// Empty: the feature's snapshot in the temporary folder.
        QString snapshotPath;
    };

    UpdaterTestChannel(std::optional<QUrl> feedURL, Environment environment);
    ~UpdaterTestChannel() override;

    /// Starts the engine and listens for commands; "armed" or "error" snapshot.
    void start();
    /// Stops listening and ends the engine, joining its download thread.
    void stop();

    const QString &foundVersion() const { return m_foundVersion; }
    update::UpdateEngine *engine() const { return m_engine.get(); }

    void showCheckingForUpdates() override;
    void showUpdateFound(const update::AppcastItem &item, bool userInitiated,
                         std::function<void(FoundChoice)> reply) override;
    void showUpToDate(const QString &message) override;
    void showDownloadStarted() override;
    void showDownloadProgress(qint64 received, qint64 expected) override;
    void showExtractionStarted() override;
    void showReadyToInstallAndRelaunch(std::function<void(bool installNow)> reply) override;
    void showInstalling(bool applicationTerminated) override;
    void showUpdateError(const QString &message) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;

private:
    void write(update::UpdaterInstallTestControl::State state, const QString &detail = {});

    std::optional<QUrl> m_feedURL;
    Environment m_environment;
    std::unique_ptr<update::UpdateEngine> m_engine;
    core::Subscription m_observer;
    QString m_foundVersion;
};

} // namespace ferrick::app
