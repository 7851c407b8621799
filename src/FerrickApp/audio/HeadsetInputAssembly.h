#pragma once

#include "FerrickAudio/HeadsetInput.h"
#include "FerrickHub/ModuleRuntime.h"
#include "FerrickSTT/AudioInputDevices.h"

#include <memory>

namespace ferrick::platform {
class MainQueue;
class SoundServer;
class UserNotificationCenter;
} // namespace ferrick::platform

namespace ferrick::app {

/// The headset input watcher as the running application builds it: the
/// default input read through the input devices of dictation (monitors left
/// out, Bluetooth by the source's bus), followed through the sound server's
/// change events and switched back by the source's name; the offer posts
/// through the process's notification centre, or flashes the glance.
namespace HeadsetInputAssembly {

using Flash = std::function<void(const QString &text, std::function<void()> action)>;

/// The first input marked as the system default; none when none is.
std::optional<audio::DefaultInputDevice> systemDefaultInput(const QList<stt::AudioInputDevice> &among);

/// A watcher over `server`, whose reads and switch run on `reads` (never on
/// the main thread); `notifications` null: every offer is the glance.
std::unique_ptr<audio::HeadsetInputWatcher> live(std::shared_ptr<platform::SoundServer> server,
                                                 platform::MainQueue &mainQueue, audio::LaneExecutor &reads,
                                                 platform::UserNotificationCenter *notifications, Flash flash,
                                                 std::function<bool()> isDictating);

/// Runs the watcher while the Audio module is on; `watcher` gives it, or null once it is gone.
hub::ModuleRuntime::ObserverBinding observerBinding(std::function<audio::HeadsetInputWatcher *()> watcher);

} // namespace HeadsetInputAssembly

} // namespace ferrick::app
