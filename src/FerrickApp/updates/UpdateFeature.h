#pragma once

#include "FerrickUpdate/UpdateActivity.h"

#include "Platform/ApplicationBundle.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::design {
class AccentStore;
}
namespace ferrick::platform {
class DefaultsStore;
class DistributedNotificationCenter;
class MainQueue;
} // namespace ferrick::platform
namespace ferrick::update {
class GentleUpdateReminder;
class UpdateController;
class UpdateUserDriver;
} // namespace ferrick::update

namespace ferrick::app {

class AppRelaunching;
class UpdateFrameworkDriver;
class UpdaterRelaunchDelegate;
class UpdaterTestChannel;

/// What the updater takes from the system beyond the delegate's services.
struct UpdateServices {
    /// Commands of the updater test channel; null: no test channel.
    platform::DistributedNotificationCenter *notifications = nullptr;
    /// Starts the updated folder's program once this one ends; null: no relaunch.
    AppRelaunching *relauncher = nullptr;
    /// Seconds since the last input anywhere on the desktop; nothing when unknown.
    std::function<std::optional<double>()> idleSeconds;
    /// Asks before a relaunch destroys work; defaults to UpdateInterruptionAlert::ask.
    std::function<void(const QStringList &, std::function<void(bool)>)> askBeforeInterrupting;
    /// Makes the update windows; defaults to UpdateWindow.
    std::function<std::unique_ptr<update::UpdateUserDriver>(design::AccentStore &)> makeWindows;
};

/// The software-update feature of one run: the production updater (engine,
/// windows, relaunch hold, controller) or, in an armed test build, the
/// updater test channel instead. Absent parts stay null.
struct UpdateFeature {
    struct Inputs {
        platform::ApplicationBundle bundle;
        platform::DefaultsStore &defaults;
        platform::MainQueue &mainQueue;
        std::function<double()> now;
        design::AccentStore &accentStore;
        update::GentleUpdateReminder &reminder;
        UpdateServices &services;
        bool testChannelsAllowed = false;
        /// Safe mode has no hold: the engine relaunches without asking.
        bool withRelaunchHold = true;
        std::function<update::UpdateActivity()> activity;
        /// Ends the program after the relaunch started.
        std::function<void()> quit;
    };

    /// Decides between test channel and production updater and builds it;
    /// logs the "Ondrel: …" line and returns a feature without controller when
    /// the build has no usable key or no application folder.
    static std::unique_ptr<UpdateFeature> install(Inputs inputs);

    UpdateFeature();
    ~UpdateFeature();

    /// Ondrel quits: stops the test channel (joining its download), installs
    /// an update left for later.
    void applicationWillTerminate();

    // Declared in dependency order: the engine refers to the windows and the
    // relaunch delegate, the controller to the driver.
    std::unique_ptr<UpdaterRelaunchDelegate> relaunchDelegate;
    std::unique_ptr<update::UpdateUserDriver> windows;
    std::shared_ptr<UpdateFrameworkDriver> driver;
    std::unique_ptr<update::UpdateController> controller;
    std::unique_ptr<UpdaterTestChannel> testChannel;
};

} // namespace ferrick::app
