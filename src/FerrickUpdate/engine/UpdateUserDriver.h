#pragma once

#include "FerrickUpdate/engine/Appcast.h"

#include <QString>

#include <functional>

namespace ferrick::update {

/// What the update engine shows the person (the update windows, or the test
/// channel that answers without windows). Every call is on the main thread;
/// a reply may come later, once.
class UpdateUserDriver
{
public:
    enum class FoundChoice { Install, Later };

    virtual ~UpdateUserDriver() = default;

    /// A check the person asked for has started.
    virtual void showCheckingForUpdates() = 0;
    /// An update was found; `reply` installs it or leaves it for later.
    virtual void showUpdateFound(const AppcastItem &item, bool userInitiated,
                                 std::function<void(FoundChoice)> reply) = 0;
    /// A check the person asked for found nothing newer (`message` says why).
    virtual void showUpToDate(const QString &message) = 0;
    virtual void showDownloadStarted() = 0;
    virtual void showDownloadProgress(qint64 received, qint64 expected) = 0;
    virtual void showExtractionStarted() = 0;
    /// Downloaded, verified and unpacked: true installs and relaunches now,
    /// false installs when Ondrel quits.
    virtual void showReadyToInstallAndRelaunch(std::function<void(bool installNow)> reply) = 0;
    virtual void showInstalling(bool applicationTerminated) = 0;
    virtual void showUpdateError(const QString &message) = 0;
    /// Brings the current update window forward.
    virtual void showUpdateInFocus() = 0;
    /// The session is over; windows close.
    virtual void dismissUpdateInstallation() = 0;
};

/// The engine's questions about relaunching, answered by the application.
class UpdateEngineDelegate
{
public:
    virtual ~UpdateEngineDelegate() = default;
    /// Before relaunching to install: true keeps `install` to run later.
    virtual bool shouldPostponeRelaunch(std::function<void()> install) = 0;
    /// The update will install on quit; true when `installNow` was kept to
    /// install (and relaunch) earlier on the person's behalf.
    virtual bool willInstallOnQuit(std::function<void()> installNow) = 0;
};

/// Gentle reminders: whether a scheduled update is shown or only noted.
class UpdateReminderHooks
{
public:
    virtual ~UpdateReminderHooks() = default;
    virtual bool shouldHandleShowingScheduledUpdate(bool immediateFocus) = 0;
    virtual void willHandleShowingUpdate(bool willShow, bool userInitiated) = 0;
    virtual void didReceiveUserAttention() = 0;
    virtual void willFinishUpdateSession() = 0;
};

} // namespace ferrick::update
