#pragma once

#include "FerrickPermissions/PermissionSurface.h"
#include "FerrickPermissions/Seams.h"

#include "FerrickCoreTypes/Signal.h"

#include <QList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace ferrick::permissions {

/// The one object through which features ask for privacy grants. It reads a
/// state, applies the permission policy, and keeps at most one explanation or
/// request active at a time; later requests wait in a first-in-first-out
/// queue. It keeps the last known state of every kind (`snapshot`), notices
/// grants landing and a stale Accessibility grant, and drives the welcome's
/// persistent state. It never touches the system itself. Main thread only.
class PermissionCoordinator final
{
public:
    /// Runs `fire` once on the main thread after `seconds`.
    using ScheduleTimeout = std::function<void(double seconds, std::function<void()> fire)>;
    using Snapshot = std::map<PermissionKind, PermissionState>;

    static constexpr double systemRequestTimeoutSeconds = 45;

    /// Every reference must outlive the coordinator.
    PermissionCoordinator(PermissionChecking &checker, PermissionRequesting &requester, OnboardingStore &onboarding,
                          PrePromptLog &prePromptLog, ScheduleTimeout scheduleTimeout);
    ~PermissionCoordinator();
    PermissionCoordinator(const PermissionCoordinator &) = delete;
    PermissionCoordinator &operator=(const PermissionCoordinator &) = delete;

    // Observable state. `changed` fires after any of it changed.
    const std::optional<PermissionSurface> &currentSurface() const { return m_currentSurface; }
    const Snapshot &snapshot() const { return m_snapshot; }
    /// The kind's last known state; none when it was never read.
    std::optional<PermissionState> snapshotState(PermissionKind kind) const;
    /// A system request is running (the host window hides meanwhile).
    bool isAwaitingSystemResponse() const { return m_inFlight.has_value(); }
    /// Whether the kind's entry is stale (only Accessibility can be).
    bool isEntryStale(PermissionKind kind) const;
    core::Signal<> changed;

    /// Told when a kind turns granted (once per transition as the snapshot sees it).
    std::function<void(PermissionKind)> onGrantLanded;
    /// Told when a feature asks for an ungranted kind while the welcome is due.
    std::function<void()> onGestureDuringWelcome;
    /// May be null: no relaunch marker.
    WelcomeRelaunchFlag *relaunchFlag = nullptr;
    /// May be null: no Accessibility grant is ever stale.
    AccessibilityGrantMemory *accessibilityGrantMemory = nullptr;

    /// Asks for `kind`; `onGranted` runs once the grant is in force (at once
    /// when it already is), and is dropped when the request ends otherwise.
    void requestIfNeeded(PermissionKind kind, std::function<void()> onGranted = {});
    /// The pre-prompt's Continue: fires the system request for its kind.
    void continueFromPrePrompt();
    /// The user closed the current explanation.
    void dismissSurface();
    /// Reads and publishes every kind, then advances the queue.
    void refreshSnapshot();
    /// Like requestIfNeeded, but a kind whose guidance the user closed is only re-read.
    void requestWithoutReasking(PermissionKind kind);
    /// The welcome's own request road: no queue, no surfaces, no timeout.
    void requestFromWelcome(PermissionKind kind, PermissionRequesting::Completion completion);
    /// Reads the Accessibility state once so a grant lost since the last run shows as stale.
    void observeGrantHistoryAtLaunch();

    // The welcome's persistent state.
    bool shouldShowWelcome() const;
    int welcomeStep() const;
    void advanceWelcomeStep(int step);
    void completeWelcome();
    /// Counts a dismissal while the welcome is due; once it is no longer due,
    /// the requests that waited for it go ahead.
    void dismissWelcome();
    void resetWelcome();
    void markRelaunchForGrant();
    bool consumeRelaunchForGrant();

    /// For the quit: from now on no request goes ahead. The waiting ones are
    /// dropped with their continuations, the answer (or time-out) of the one
    /// under way changes nothing, and later requests do nothing; nothing is
    /// asked or written any more.
    void shutDown();
    bool isShutDown() const { return m_shutDown; }

private:
    PermissionState read(PermissionKind kind);
    void publish(PermissionKind kind, PermissionState state);
    void noteAccessibilityState(PermissionState state);
    void enqueue(PermissionKind kind);
    void advanceQueue();
    void fireSystemRequest(PermissionKind kind);
    void resolve(PermissionKind kind, int token, PermissionState state);
    void dropContinuation(PermissionKind kind);
    void runContinuation(PermissionKind kind);
    void setSurface(std::optional<PermissionSurface> surface);
    void notifyIfChanged();

    PermissionChecking &m_checker;
    PermissionRequesting &m_requester;
    OnboardingStore &m_onboarding;
    PrePromptLog &m_prePromptLog;
    ScheduleTimeout m_scheduleTimeout;
    std::shared_ptr<PermissionCoordinator *> m_alive;

    std::optional<PermissionSurface> m_currentSurface;
    Snapshot m_snapshot;
    bool m_accessibilityEntryIsStale = false;
    std::optional<PermissionKind> m_pendingKind;
    QList<PermissionKind> m_queue;
    std::set<PermissionKind> m_declinedGuidance;
    std::map<PermissionKind, std::function<void()>> m_onGranted;
    std::optional<PermissionKind> m_inFlight;
    bool m_inFlightDismissed = false;
    int m_inFlightToken = 0;
    bool m_isNotifyingGrantLanded = false;
    bool m_shutDown = false;

    // What observers last saw, so `changed` fires only on a real change.
    std::optional<PermissionSurface> m_seenSurface;
    Snapshot m_seenSnapshot;
    bool m_seenAwaiting = false;
    bool m_seenStale = false;
};

} // namespace ferrick::permissions
