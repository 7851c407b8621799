#pragma once

#include <QString>

#include <sys/types.h>

#include <functional>

namespace ferrick::app {

/// The relaunch operation handed to the panel style, the permission relaunch
/// and the welcome flow: starts the relaunch of process `pid` from the
/// application folder and throws (AppRelaunchError) when it cannot. The caller
/// quits right after a successful call.
class AppRelaunching
{
public:
    virtual ~AppRelaunching() = default;
    virtual void relaunch(pid_t pid, const QString &bundlePath) = 0;
};

/// The production relaunch: AppRelaunch::spawn with the application folder's
/// opener and 100 polls (about 10 s), the script's process id dropped.
class LiveAppRelauncher final : public AppRelaunching
{
public:
    using Spawn = std::function<void(pid_t pid, const QString &bundlePath)>;

    /// `spawn` defaults to the production behaviour above.
    explicit LiveAppRelauncher(Spawn spawn = {});

    void relaunch(pid_t pid, const QString &bundlePath) override;

    static constexpr int defaultMaxPolls = 100;

private:
    Spawn m_spawn;
};

} // namespace ferrick::app
