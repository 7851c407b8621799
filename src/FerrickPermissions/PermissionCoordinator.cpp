/*
 * Runs permission requests one at a time and keeps the state that the interface shows. A request
 * reads and publishes the kind's state, then puts up a surface, asks the system or runs the
 * caller's continuation. While a surface is up, a request is in flight or a landed grant is being
 * announced, further kinds wait in m_queue, and advanceQueue() resumes them. Each public path that
 * changes visible state ends in notifyIfChanged(). No method here takes a lock, so calls and
 * callbacks need to share one thread.
 */
#include "FerrickPermissions/PermissionCoordinator.h"

#include "FerrickPermissions/OnboardingPolicy.h"
#include "FerrickPermissions/PermissionPolicy.h"
#include "FerrickPermissions/StaleGrantPolicy.h"

namespace ferrick::permissions {

// m_alive is a shared pointer to a raw pointer and does not own the coordinator. Callbacks hold it
// weakly, so they find nothing once the coordinator is destroyed or shut down.
PermissionCoordinator::PermissionCoordinator(PermissionChecking &checker, PermissionRequesting &requester,
                                             OnboardingStore &onboarding, PrePromptLog &prePromptLog,
                                             ScheduleTimeout scheduleTimeout)
    : m_checker(checker)
    , m_requester(requester)
    , m_onboarding(onboarding)
    , m_prePromptLog(prePromptLog)
    , m_scheduleTimeout(std::move(scheduleTimeout))
    , m_alive(std::make_shared<PermissionCoordinator *>(this))
{
}

PermissionCoordinator::~PermissionCoordinator() = default;

std::optional<PermissionState> PermissionCoordinator::snapshotState(PermissionKind kind) const
{
    const auto found = m_snapshot.find(kind);
    if (found == m_snapshot.end())
        return std::nullopt;
    return found->second;
}

bool PermissionCoordinator::isEntryStale(PermissionKind kind) const
{
    return kind == PermissionKind::Accessibility && m_accessibilityEntryIsStale;
}

// MARK: Requests

void PermissionCoordinator::requestIfNeeded(PermissionKind kind, std::function<void()> onGranted)
{
    if (m_shutDown)
        return;
    // An explicit request lifts an earlier refusal of the guidance, so requestWithoutReasking()
    // may ask for this kind again.
    m_declinedGuidance.erase(kind);
    // One continuation is kept per kind: a newer one replaces the older, while an empty one leaves
    // it in place.
    if (onGranted)
        m_onGranted[kind] = std::move(onGranted);
    // The last condition covers an onGrantLanded handler that requests another kind: it is queued
    // instead of starting inside publish().
    if (m_currentSurface || m_inFlight || m_isNotifyingGrantLanded) {
        enqueue(kind);
        notifyIfChanged();
        return;
    }
    const PermissionState state = read(kind);
    publish(kind, state);
    const PermissionAction action = PermissionPolicy::action(kind, state, m_prePromptLog.hasShownPrePrompt(kind));
    // The continuation stays in m_onGranted while the kind waits for the welcome, and runs if the
    // queued request later ends in a grant.
    if (state != PermissionState::Granted && shouldShowWelcome()) {
        enqueue(kind);
        if (onGestureDuringWelcome)
            onGestureDuringWelcome();
        notifyIfChanged();
        return;
    }
    // A stale entry takes precedence over the action chosen above. The continuation is dropped, so
    // the caller has to request again after the entry is repaired.
    if (kind == PermissionKind::Accessibility && m_accessibilityEntryIsStale) {
        setSurface(PermissionSurface::staleGrant(PermissionKind::Accessibility));
        dropContinuation(PermissionKind::Accessibility);
        notifyIfChanged();
        return;
    }
    switch (action) {
    case PermissionAction::ProceedGranted:
        m_pendingKind.reset();
        setSurface(std::nullopt);
        runContinuation(kind);
        advanceQueue();
        break;
    case PermissionAction::ShowPrePrompt:
        // Marked when the pre-prompt goes up, so one that is dismissed counts as shown too.
        // m_pendingKind holds the kind until continueFromPrePrompt() or dismissSurface().
        m_prePromptLog.markPrePromptShown(kind);
        m_pendingKind = kind;
        setSurface(PermissionSurface::prePrompt(kind));
        break;
    case PermissionAction::RequestSystem:
    case PermissionAction::RequestOptimistically:
        m_pendingKind.reset();
        fireSystemRequest(kind);
        break;
    case PermissionAction::ShowDeniedGuidance:
        setSurface(PermissionSurface::deniedGuidance(kind));
        dropContinuation(kind);
        break;
    case PermissionAction::ShowRelaunchNeeded:
        setSurface(PermissionSurface::relaunchNeeded(kind));
        dropContinuation(kind);
        break;
    }
    notifyIfChanged();
}

void PermissionCoordinator::continueFromPrePrompt()
{
    // Does nothing unless a pre-prompt is waiting, so a second call cannot send a second request.
    // The surface stays up until resolve() replaces or clears it, which also keeps other kinds
    // queued.
    if (!m_pendingKind || m_shutDown)
        return;
    const PermissionKind kind = *m_pendingKind;
    m_pendingKind.reset();
    fireSystemRequest(kind);
    notifyIfChanged();
}

void PermissionCoordinator::dismissSurface()
{
    const bool wasShowing = m_currentSurface.has_value() || m_pendingKind.has_value();
    // Copied because the members are cleared below, while the queue clean-up and the guidance
    // check still need the old values.
    const std::optional<PermissionSurface> surface = m_currentSurface;
    const std::optional<PermissionKind> pending = m_pendingKind;
    if (surface)
        dropContinuation(surface->kind);
    if (pending)
        dropContinuation(*pending);
    setSurface(std::nullopt);
    m_pendingKind.reset();
    // Without this, advanceQueue() below could bring the dismissed kind straight back.
    m_queue.removeIf([&](PermissionKind queued) {
        return (surface && queued == surface->kind) || (pending && queued == *pending);
    });
    if (surface
        && (surface->surface == PermissionSurface::Case::DeniedGuidance
            || surface->surface == PermissionSurface::Case::StaleGrant)) {
        // Read again because the grant may have been made while the guidance was up. Only a kind
        // still not granted is remembered as declined.
        publish(surface->kind, read(surface->kind));
        if (snapshotState(surface->kind) != PermissionState::Granted)
            m_declinedGuidance.insert(surface->kind);
    }
    // A request in flight is not cancelled. The flag makes resolve() discard its outcome instead
    // of putting up a new surface.
    if (!m_inFlight)
        advanceQueue();
    else if (wasShowing)
        m_inFlightDismissed = true;
    notifyIfChanged();
}

void PermissionCoordinator::refreshSnapshot()
{
    // Every kind is published before the queue resumes, so a queued request starts with a fresh
    // snapshot.
    for (const PermissionKind kind : allPermissionKinds())
        publish(kind, read(kind));
    advanceQueue();
    notifyIfChanged();
}

void PermissionCoordinator::requestWithoutReasking(PermissionKind kind)
{
    // Checked twice because publish() removes the kind from the declined set when it reads
    // Granted; only then does the request go ahead.
    if (m_declinedGuidance.count(kind) != 0) {
        publish(kind, read(kind));
        if (m_declinedGuidance.count(kind) != 0) {
            notifyIfChanged();
            return;
        }
    }
    requestIfNeeded(kind);
}

void PermissionCoordinator::requestFromWelcome(PermissionKind kind, PermissionRequesting::Completion completion)
{
    if (m_shutDown)
        return;
    const PermissionState state = read(kind);
    publish(kind, state);
    notifyIfChanged();
    if (state == PermissionState::Granted) {
        if (completion)
            completion(PermissionState::Granted);
        return;
    }
    // This path leaves m_inFlight, the surface and the queue alone. Marking the kind here lets
    // later requests know that it was already explained.
    m_prePromptLog.markPrePromptShown(kind);
    m_requester.requestFromWelcome(
        kind, [alive = std::weak_ptr<PermissionCoordinator *>(m_alive), kind, completion](PermissionState result) {
            // Only the publishing depends on the coordinator still being alive; the completion
            // gets its result either way.
            if (const auto self = alive.lock()) {
                (*self)->publish(kind, result);
                (*self)->notifyIfChanged();
            }
            if (completion)
                completion(result);
        });
}

void PermissionCoordinator::observeGrantHistoryAtLaunch()
{
    // Publishing Accessibility also updates the trust memory and the stale flag, so both are
    // current before the first request.
    publish(PermissionKind::Accessibility, read(PermissionKind::Accessibility));
    notifyIfChanged();
}

// MARK: The welcome

bool PermissionCoordinator::shouldShowWelcome() const
{
    return OnboardingPolicy::shouldShowWelcome(m_onboarding.hasCompletedWelcome(), m_onboarding.welcomeDismissCount(),
                                               relaunchFlag && relaunchFlag->relaunchForGrant());
}

int PermissionCoordinator::welcomeStep() const
{
    return m_onboarding.welcomeStep();
}

void PermissionCoordinator::advanceWelcomeStep(int step)
{
    m_onboarding.setWelcomeStep(step);
}

void PermissionCoordinator::completeWelcome()
{
    m_onboarding.setHasCompletedWelcome(true);
    m_onboarding.setWelcomeStep(0);
    advanceQueue();
    notifyIfChanged();
}

void PermissionCoordinator::dismissWelcome()
{
    if (!shouldShowWelcome())
        return;
    // With a limit of 2, going from 0 to 1 leaves the welcome due and the queue waiting. Going
    // from 1 to 2 releases the queue, unless a relaunch for a grant is marked.
    m_onboarding.setWelcomeDismissCount(m_onboarding.welcomeDismissCount() + 1);
    // Requests that waited for the welcome go ahead once it is no longer due;
    // while it still is, advancing would only queue the kind again.
    if (!shouldShowWelcome()) {
        advanceQueue();
        notifyIfChanged();
    }
}

void PermissionCoordinator::resetWelcome()
{
    m_onboarding.setHasCompletedWelcome(false);
    m_onboarding.setWelcomeStep(0);
    m_onboarding.setWelcomeDismissCount(0);
}

void PermissionCoordinator::markRelaunchForGrant()
{
    if (relaunchFlag)
        relaunchFlag->setRelaunchForGrant(true);
}

bool PermissionCoordinator::consumeRelaunchForGrant()
{
    if (!relaunchFlag)
        return false;
    // Each mark is reported once. After two dismissals the mark alone keeps the welcome due, so
    // shouldShowWelcome() turns false when it is cleared.
    const bool marked = relaunchFlag->relaunchForGrant();
    if (marked)
        relaunchFlag->setRelaunchForGrant(false);
    return marked;
}

void PermissionCoordinator::shutDown()
{
    m_shutDown = true;
    m_queue.clear();
    m_onGranted.clear();
    m_pendingKind.reset();
    // The answers and time-outs still to come hold it weakly: they find nothing.
    m_alive.reset();
}

// MARK: Internals

PermissionState PermissionCoordinator::read(PermissionKind kind)
{
    return m_checker.state(kind);
}

void PermissionCoordinator::publish(PermissionKind kind, PermissionState state)
{
    // Taken before the snapshot is overwritten, so onGrantLanded fires on the change to Granted
    // and not on repeated reads. A first read that is Granted counts as a change.
    const bool wasGranted = snapshotState(kind) == PermissionState::Granted;
    m_snapshot[kind] = state;
    if (state == PermissionState::Granted) {
        m_declinedGuidance.erase(kind);
        if (kind == PermissionKind::Accessibility) {
            noteAccessibilityState(state);
            if (m_currentSurface == PermissionSurface::staleGrant(PermissionKind::Accessibility))
                setSurface(std::nullopt);
        }
        if (!wasGranted) {
            m_isNotifyingGrantLanded = true;
            if (onGrantLanded)
                onGrantLanded(kind);
            m_isNotifyingGrantLanded = false;
        }
    } else if (kind == PermissionKind::Accessibility) {
        noteAccessibilityState(state);
    }
}

void PermissionCoordinator::noteAccessibilityState(PermissionState state)
{
    // Trust is recorded before staleness is judged, so the policy sees the updated memory. Without
    // a memory object the entry is never stale.
    if (state == PermissionState::Granted && accessibilityGrantMemory)
        accessibilityGrantMemory->setWasEverTrusted(true);
    m_accessibilityEntryIsStale = accessibilityGrantMemory
        && StaleGrantPolicy::isStale(PermissionKind::Accessibility, state, accessibilityGrantMemory->wasEverTrusted());
}

void PermissionCoordinator::enqueue(PermissionKind kind)
{
    if (m_pendingKind == kind || m_inFlight == kind || m_queue.contains(kind))
        return;
    m_queue.append(kind);
}

void PermissionCoordinator::advanceQueue()
{
    // Takes one kind at most; requestIfNeeded() advances the queue again when that kind finishes
    // without leaving a surface or a request behind.
    if (m_shutDown || m_inFlight || m_currentSurface || m_isNotifyingGrantLanded || m_queue.isEmpty())
        return;
    requestIfNeeded(m_queue.takeFirst());
}

void PermissionCoordinator::fireSystemRequest(PermissionKind kind)
{
    // Set before the call because the requester may answer at once, and resolve() ignores an
    // answer that matches no request in flight.
    m_inFlight = kind;
    m_inFlightDismissed = false;
    const int token = ++m_inFlightToken;
    const std::weak_ptr<PermissionCoordinator *> alive = m_alive;
    m_requester.request(kind, [alive, kind, token](PermissionState state) {
        if (const auto self = alive.lock()) {
            (*self)->publish(kind, state);
            (*self)->resolve(kind, token, state);
            (*self)->notifyIfChanged();
        }
    });
    if (m_scheduleTimeout) {
        // The time-out ends the wait without publishing a state, so the snapshot keeps its last
        // reading. An answer that comes later is still published.
        m_scheduleTimeout(systemRequestTimeoutSeconds, [alive, kind, token] {
            if (const auto self = alive.lock()) {
                (*self)->resolve(kind, token, PermissionState::NotDetermined);
                (*self)->notifyIfChanged();
            }
        });
    }
}

void PermissionCoordinator::resolve(PermissionKind kind, int token, PermissionState state)
{
    // The token tells apart two requests for one kind: if request 1 timed out and request 2 is in
    // flight, a late answer to 1 has the right kind but the wrong token.
    if (m_inFlight != kind || m_inFlightToken != token)
        return;
    m_inFlight.reset();
    if (m_inFlightDismissed) {
        m_inFlightDismissed = false;
        dropContinuation(kind);
        advanceQueue();
        return;
    }
    // Denied and GrantedPendingRelaunch leave a surface up, which holds the queue until it is
    // dismissed. The other outcomes clear the surface and move on.
    switch (state) {
    case PermissionState::Granted:
        setSurface(std::nullopt);
        runContinuation(kind);
        advanceQueue();
        break;
    case PermissionState::Denied:
        setSurface(PermissionSurface::deniedGuidance(kind));
        dropContinuation(kind);
        break;
    case PermissionState::GrantedPendingRelaunch:
        setSurface(PermissionSurface::relaunchNeeded(kind));
        dropContinuation(kind);
        break;
    case PermissionState::NotDetermined:
    case PermissionState::Unknown:
        setSurface(std::nullopt);
        dropContinuation(kind);
        advanceQueue();
        break;
    }
}

void PermissionCoordinator::dropContinuation(PermissionKind kind)
{
    m_onGranted.erase(kind);
}

void PermissionCoordinator::runContinuation(PermissionKind kind)
{
    const auto found = m_onGranted.find(kind);
    if (found == m_onGranted.end())
        return;
    // Moved out and erased before the call, so a continuation that requests the same kind again
    // can store a new one without losing it.
    std::function<void()> continuation = std::move(found->second);
    m_onGranted.erase(found);
    if (continuation)
        continuation();
}

void PermissionCoordinator::setSurface(std::optional<PermissionSurface> surface)
{
    m_currentSurface = surface;
}

void PermissionCoordinator::notifyIfChanged()
{
    const bool awaiting = m_inFlight.has_value();
    if (m_seenSurface == m_currentSurface && m_seenSnapshot == m_snapshot && m_seenAwaiting == awaiting
        && m_seenStale == m_accessibilityEntryIsStale)
        return;
    // Stored before emitting, so a listener that calls back in is compared with the new values and
    // does not set off the same signal again.
    m_seenSurface = m_currentSurface;
    m_seenSnapshot = m_snapshot;
    m_seenAwaiting = awaiting;
    m_seenStale = m_accessibilityEntryIsStale;
    changed.emit();
}

} // namespace ferrick::permissions
