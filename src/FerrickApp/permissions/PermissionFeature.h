#pragma once

#include "FerrickPermissions/PermissionKind.h"
#include "FerrickPermissions/PermissionState.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class QWidget;

namespace ferrick::design {
class AccentStore;
}
namespace ferrick::platform {
class DefaultsStore;
class MainQueue;
class SystemAccentColor;
} // namespace ferrick::platform
namespace ferrick::permissions {
class CapabilityProbing;
class ConsentStore;
class PermissionChecking;
class PermissionCoordinator;
class PermissionEventRecorder;
class PermissionRequesting;
class OnboardingStore;
class PrePromptLog;
class WelcomeRelaunchFlag;
class AccessibilityGrantMemory;
} // namespace ferrick::permissions

namespace ferrick::app {

class ConsentDialog;
class PermissionHostWindow;
class PermissionsPane;

/// The permissions of a running Ondrel: the consent record and probes, the
/// live checker and requester with Ondrel's own dialog (or the test channel's
/// substitutes when armed), the stores over the defaults, the one coordinator,
/// and the host window that shows its explanations. Main thread only.
class PermissionFeature final
{
public:
    struct Inputs {
        platform::DefaultsStore &defaults;
        platform::MainQueue &mainQueue;
        design::AccentStore &accentStore;
        platform::SystemAccentColor *systemAccent = nullptr;
        QString consentStorePath;
        /// Shared with the readers handed to other threads (`stateReader`).
        std::shared_ptr<const permissions::CapabilityProbing> probes;
        /// When this process started, seconds since 1970.
        double processStartedAt = 0;
        std::function<double()> now;
        bool testChannelsAllowed = false;
        /// Opens Ondrel's permission settings (the hub's Permissions tab).
        std::function<void(permissions::PermissionKind)> openSettings;
        std::function<void()> quit;
        /// Restarts Ondrel; false when it could not start.
        std::function<bool()> relaunch;
        /// Whether motion is reduced (for the Permissions tab); empty: it is not.
        std::function<bool()> reducesMotion;
    };

    explicit PermissionFeature(Inputs inputs);
    ~PermissionFeature();
    PermissionFeature(const PermissionFeature &) = delete;
    PermissionFeature &operator=(const PermissionFeature &) = delete;

    permissions::PermissionCoordinator &coordinator() { return *m_coordinator; }
    /// The kind's last known state, read now when it was never read. This is
    /// how other features ask, e.g. whether Accessibility is granted.
    permissions::PermissionState state(permissions::PermissionKind kind);
    bool isGranted(permissions::PermissionKind kind) { return state(kind) == permissions::PermissionState::Granted; }
    /// The kind's state read afresh from the checker in force, without
    /// publishing it (the coordinator's snapshot is left as it is).
    permissions::PermissionState readNow(permissions::PermissionKind kind) const;
    /// The same reading as readNow() for a worker thread: the consent file
    /// and the probes read there, through a consent store of the reader's own
    /// (the reader owns what it reads with, so it may outlive this feature).
    /// For kinds whose probe keeps nothing between calls (Calendar, Microphone).
    std::function<permissions::PermissionState()> stateReader(permissions::PermissionKind kind) const;
    /// Whether this system has what the kind stands for (a capture source for
    /// the microphone, a display for the others); the Permissions tab and the
    /// welcome read it here.
    bool isAvailable(permissions::PermissionKind kind) const;
    /// The page of the hub's Permissions tab (owned by the caller).
    QWidget *makePane();
    /// Ondrel's own settings: record the person's answer and re-read.
    void allow(permissions::PermissionKind kind);
    void deny(permissions::PermissionKind kind);

    /// For the quit: the coordinator stops (nothing waiting goes ahead, an
    /// answer still to come changes nothing) and the dialog closes.
    void shutDown();

    PermissionHostWindow *hostWindow() const { return m_hostWindow.get(); }
    /// The last Permissions tab page made, while it exists.
    PermissionsPane *pane() const;
    ConsentDialog *dialog() const { return m_dialog.get(); }
    /// The test channel's recorder while it is armed.
    permissions::PermissionEventRecorder *recorder() const { return m_recorder.get(); }
    bool isTestChannelArmed() const { return m_recorder != nullptr; }

private:
    void answer(permissions::PermissionKind kind, bool granted);

    Inputs m_inputs;
    std::unique_ptr<permissions::ConsentStore> m_store;
    std::unique_ptr<permissions::PermissionChecking> m_liveChecker;
    std::unique_ptr<permissions::PermissionChecking> m_forcedChecker;
    /// The kinds the test channel forces to "not determined".
    std::set<permissions::PermissionKind> m_forcedKinds;
    std::unique_ptr<permissions::PermissionEventRecorder> m_recorder;
    std::unique_ptr<permissions::PermissionRequesting> m_requester;
    std::unique_ptr<permissions::OnboardingStore> m_onboarding;
    std::unique_ptr<permissions::PrePromptLog> m_prePromptLog;
    std::unique_ptr<permissions::WelcomeRelaunchFlag> m_relaunchFlag;
    std::unique_ptr<permissions::AccessibilityGrantMemory> m_grantMemory;
    std::unique_ptr<permissions::PermissionCoordinator> m_coordinator;
    // After the requester: an open dialog answers it when destroyed.
    std::unique_ptr<ConsentDialog> m_dialog;
    std::unique_ptr<PermissionHostWindow> m_hostWindow;
    QPointer<PermissionsPane> m_pane;
};

} // namespace ferrick::app
