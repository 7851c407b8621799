#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace ferrick::app {

class AppRelaunching;

/// Restarts Ondrel so a grant that waits for a restart takes effect: hands
/// the own process id and the application folder to the relauncher, then
/// ends the process. When the relauncher throws (AppRelaunchError: not an
/// application folder, or the script could not start), the same error leaves
/// `perform` and Ondrel keeps running.
struct PermissionRelaunchAction {
    std::shared_ptr<AppRelaunching> relauncher;
    QString bundlePath;
    std::function<void()> terminate;

    void perform() const;
};

} // namespace ferrick::app
