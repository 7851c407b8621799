/*
 * Bundles the services that shortcut recorders share and adapts the hotkey router to the callbacks
 * they expect.
 */
#include "FerrickApp/settings/SettingsFeature.h"

#include "FerrickCore/HotkeyRouter.h"
#include "FerrickCore/LoginItemControlling.h"
#include "Platform/ChordOwnershipProbe.h"
#include "Platform/ShortcutKeyCapture.h"

namespace ferrick::app {

SettingsFeature::SettingsFeature() = default;
// Defined here, where the platform types are complete, because the unique_ptr members cannot
// delete types that are only forward-declared.
SettingsFeature::~SettingsFeature() = default;

settings::HotkeyRecorderServices recorderServices(SettingsFeature *feature, platform::MainQueue &mainQueue,
                                                  std::function<core::HotkeyRouter *()> router)
{
    settings::HotkeyRecorderServices services;
    // These are borrowed pointers, so the feature must outlive the recorders that use them.
    if (feature) {
        services.recording = &feature->recording;
        services.keyCapture = feature->keyCapture.get();
        services.ownership = feature->ownership.get();
    }
    services.mainQueue = &mainQueue;
    // The router is looked up on each call, not stored, so one that appears or goes away later is
    // handled. Each suspend must be matched by a resume with false.
    services.suspendSwallowing = [router](bool suspended) {
        core::HotkeyRouter *hotkeys = router ? router() : nullptr;
        if (!hotkeys)
            return;
        if (suspended)
            hotkeys->suspendSwallowing();
        else
            hotkeys->resumeSwallowing();
    };
    services.pressTaken = [router](std::uint32_t serverTime) {
        if (core::HotkeyRouter *hotkeys = router ? router() : nullptr)
            hotkeys->skipPressesUpTo(serverTime);
    };
    return services;
}

} // namespace ferrick::app
