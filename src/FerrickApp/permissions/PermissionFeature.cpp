/*
 * Builds the permission objects and wires them in one of two ways. With the test channel armed,
 * the coordinator gets a checker with forced kinds, a requester tied to the recorder, and an
 * in-memory log; otherwise it gets the live checker, a requester that uses the dialog, and a log
 * over the defaults. state() answers from the coordinator's snapshot, while readNow() and
 * stateReader() go around it. Answers from the settings pane are written to the consent store and
 * then re-read into the snapshot.
 */
#include "FerrickApp/permissions/PermissionFeature.h"

#include "FerrickApp/permissions/ConsentDialog.h"
#include "FerrickApp/permissions/PermissionHostWindow.h"
#include "FerrickApp/permissions/PermissionsPane.h"

#include "FerrickPermissions/CapabilityProbing.h"
#include "FerrickPermissions/ConsentStore.h"
#include "FerrickPermissions/ForcedPermissionChecker.h"
#include "FerrickPermissions/InMemoryPrePromptLog.h"
#include "FerrickPermissions/LivePermissionChecker.h"
#include "FerrickPermissions/LivePermissionRequester.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "FerrickPermissions/PermissionEventRecorder.h"
#include "FerrickPermissions/PermissionsTestControl.h"
#include "FerrickPermissions/RecordingPermissionRequester.h"
#include "FerrickPermissions/UserDefaultsAccessibilityGrantMemory.h"
#include "FerrickPermissions/UserDefaultsOnboardingStore.h"
#include "FerrickPermissions/UserDefaultsPrePromptLog.h"
#include "FerrickPermissions/UserDefaultsWelcomeRelaunchFlag.h"
#include "Platform/DefaultsStore.h"
#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/TestControlChannel.h"

namespace ferrick::app {

using namespace ferrick::permissions;

namespace {

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.permissions"),
                                         QStringLiteral("permissions.coordinator"));
    return logger;
}

constexpr double testRequestDelaySeconds = 0.4;

} // namespace

PermissionFeature::PermissionFeature(Inputs inputs)
    : m_inputs(std::move(inputs))
{
    // The inputs parameter has been moved from, so everything here reads m_inputs. Construction
    // follows dependency: store, checker, dialog, requester, coordinator, since later objects are
    // handed references to earlier ones.
    platform::DefaultsStore &defaults = m_inputs.defaults;
    m_store = std::make_unique<ConsentStore>(m_inputs.consentStorePath);
    m_liveChecker
        = std::make_unique<LivePermissionChecker>(*m_store, *m_inputs.probes, m_inputs.processStartedAt);
    m_onboarding = std::make_unique<UserDefaultsOnboardingStore>(defaults);
    m_relaunchFlag = std::make_unique<UserDefaultsWelcomeRelaunchFlag>(defaults);

    std::optional<PermissionsTestControl::Arming> arming;
    // When test channels are not allowed, their defaults keys are not even read and arming stays
    // empty, which selects the live wiring below.
    if (m_inputs.testChannelsAllowed) {
        const std::optional<QString> kinds = defaults.stringValue(PermissionsTestControl::defaultsKey);
        arming = PermissionsTestControl::arming(kinds, defaults.boolValue(PermissionsTestControl::bypassKey).value_or(false),
                                                defaults.doubleValue(PermissionsTestControl::armedAtKey),
                                                m_inputs.now ? m_inputs.now() : 0);
    }

    // Captures the queue itself and not this, so a delayed call does not reach back into the
    // feature. The queue must outlive whatever holds this function.
    const auto schedule = [&queue = m_inputs.mainQueue](double seconds, std::function<void()> fire) {
        queue.postAfter(seconds, std::move(fire));
    };
    // Made before the branch because the live requester takes it by reference. The armed wiring
    // does not pass it on, but shutDown() closes it in both cases.
    m_dialog = std::make_unique<ConsentDialog>(m_inputs.accentStore, m_inputs.systemAccent);
    if (arming) {
        m_recorder = std::make_unique<PermissionEventRecorder>(
            platform::TestControlChannel::defaultSnapshotPath(PermissionsTestControl::feature));
        log().notice(PermissionsTestControl::armedLine(*arming));
        m_forcedChecker = std::make_unique<ForcedPermissionChecker>(*m_liveChecker, arming->forced);
        m_forcedKinds = arming->forced;
        m_requester = std::make_unique<RecordingPermissionRequester>(*m_recorder, PermissionState::Granted,
                                                                     testRequestDelaySeconds, m_inputs.mainQueue);
        // With seenPrePrompt set, the log starts out holding the forced kinds; otherwise it starts
        // empty.
        m_prePromptLog = std::make_unique<InMemoryPrePromptLog>(arming->seenPrePrompt ? arming->forced
                                                                                      : std::set<PermissionKind>{});
        m_coordinator = std::make_unique<PermissionCoordinator>(*m_forcedChecker, *m_requester, *m_onboarding,
                                                                *m_prePromptLog, schedule);
        m_coordinator->relaunchFlag = m_relaunchFlag.get();
    } else {
        m_requester = std::make_unique<LivePermissionRequester>(*m_store, *m_liveChecker, *m_inputs.probes, *m_dialog,
                                                                m_inputs.now);
        m_prePromptLog = std::make_unique<UserDefaultsPrePromptLog>(defaults);
        m_grantMemory = std::make_unique<UserDefaultsAccessibilityGrantMemory>(defaults);
        // Ondrel's own dialog answers the request itself, so there is no
        // system prompt to give up on: a slow "Allow" is never dropped.
        m_coordinator = std::make_unique<PermissionCoordinator>(*m_liveChecker, *m_requester, *m_onboarding,
                                                                *m_prePromptLog, nullptr);
        m_coordinator->relaunchFlag = m_relaunchFlag.get();
        m_coordinator->accessibilityGrantMemory = m_grantMemory.get();
        // Comes after the relaunch flag and the grant memory are attached. The armed wiring has no
        // grant memory and skips this step.
        m_coordinator->observeGrantHistoryAtLaunch();
    }

    PermissionHostWindow::Actions actions;
    actions.openSettings = m_inputs.openSettings;
    actions.quit = m_inputs.quit;
    m_hostWindow = std::make_unique<PermissionHostWindow>(*m_coordinator, std::move(actions), m_inputs.accentStore,
                                                          m_inputs.systemAccent);
    // Set before the first render(), so a surface shown by that call can be recorded too. The raw
    // pointer stays valid because the destructor resets the window while m_recorder still exists.
    if (m_recorder) {
        PermissionEventRecorder *recorder = m_recorder.get();
        m_hostWindow->onVisibleSurfaceChanged = [recorder](const std::optional<PermissionSurface> &surface) {
            recorder->recordVisibleSurface(surface);
        };
    }
    m_hostWindow->render();
}

PermissionFeature::~PermissionFeature()
{
    // The dialog answers an open question as it goes: nothing may go on from there.
    shutDown();
    // The window and the dialog first: both reach into the coordinator.
    m_hostWindow.reset();
    m_dialog.reset();
}

void PermissionFeature::shutDown()
{
    // The coordinator must stop first: closing the dialog answers an open question with Dismissed,
    // and that answer must not start anything. On a repeated call, as from the destructor after a
    // quit, the dialog has no open question left to answer.
    m_coordinator->shutDown();
    m_dialog->close();
}

PermissionState PermissionFeature::state(PermissionKind kind)
{
    // A known state is returned as it stands, even if the record has changed since; readNow()
    // gives a fresh reading. A kind still missing after the refresh counts as NotDetermined, so
    // isGranted() is false for it.
    if (const auto known = m_coordinator->snapshotState(kind))
        return *known;
    m_coordinator->refreshSnapshot();
    return m_coordinator->snapshotState(kind).value_or(PermissionState::NotDetermined);
}

PermissionState PermissionFeature::readNow(PermissionKind kind) const
{
    // While the test channel is armed the forced checker takes precedence, so this agrees with
    // what the coordinator was given.
    return (m_forcedChecker ? *m_forcedChecker : *m_liveChecker).state(kind);
}

std::function<PermissionState()> PermissionFeature::stateReader(PermissionKind kind) const
{
    // Forced kinds get a constant answer, so the reader need not touch the forced checker, which
    // belongs to this feature.
    if (m_forcedKinds.count(kind) != 0)
        return [] { return PermissionState::NotDetermined; };
    // The captures are filled on the calling thread, so the path is read from m_store here and not
    // on the worker. The new store sits in a shared_ptr because std::function needs copyable
    // captures; copies of the reader share that one store.
    return [store = std::make_shared<ConsentStore>(m_store->path()), probes = m_inputs.probes,
            startedAt = m_inputs.processStartedAt, kind] {
        return LivePermissionChecker(*store, *probes, startedAt).state(kind);
    };
}

bool PermissionFeature::isAvailable(PermissionKind kind) const
{
    return m_inputs.probes->isAvailable(kind);
}

PermissionsPane *PermissionFeature::pane() const
{
    return m_pane;
}

QWidget *PermissionFeature::makePane()
{
    PermissionsPane::Actions actions;
    actions.allow = [this](PermissionKind kind) { allow(kind); };
    actions.deny = [this](PermissionKind kind) { deny(kind); };
    actions.isAvailable = [this](PermissionKind kind) { return isAvailable(kind); };
    actions.relaunch = m_inputs.relaunch;
    actions.reducesMotion = m_inputs.reducesMotion;
    // The caller owns the pane, and m_pane merely tracks it, turning null when the pane is
    // deleted. The actions above capture this, so the pane must not call them once the feature is
    // gone.
    m_pane = new PermissionsPane(*m_coordinator, std::move(actions));
    return m_pane;
}

void PermissionFeature::allow(PermissionKind kind)
{
    answer(kind, true);
}

void PermissionFeature::deny(PermissionKind kind)
{
    answer(kind, false);
}

void PermissionFeature::answer(PermissionKind kind, bool granted)
{
    QString error;
    // A failed write is logged and the method carries on. The refresh that follows reads the state
    // back instead of assuming the requested answer took hold.
    if (!m_store->setAnswer(kind, granted ? ConsentAnswer::Granted : ConsentAnswer::Denied,
                            m_inputs.now ? m_inputs.now() : 0, &error))
        log().error(QStringLiteral("could not record the answer for %1: %2").arg(rawValue(kind), error));
    m_coordinator->refreshSnapshot();
    // The guidance for this kind has done its work once the person answered here.
    const auto surface = m_coordinator->currentSurface();
    // The guidance goes away only if it is about this same kind and the state now reads Granted.
    // Allowing the microphone leaves guidance about the calendar up, and so does a denial or a
    // grant that does not yet read as granted.
    if (surface && surface->kind == kind && surface->surface == PermissionSurface::Case::DeniedGuidance
        && m_coordinator->snapshotState(kind) == PermissionState::Granted)
        m_coordinator->dismissSurface();
}

} // namespace ferrick::app
