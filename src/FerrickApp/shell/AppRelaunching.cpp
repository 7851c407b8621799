/*
 * Passes each relaunch to a stored function, which is AppRelaunch::spawn unless the constructor
 * was given another.
 */
#include "FerrickApp/shell/AppRelaunching.h"

#include "FerrickApp/shell/AppRelaunch.h"
#include "FerrickApp/shell/ShellResources.h"

namespace ferrick::app {

LiveAppRelauncher::LiveAppRelauncher(Spawn spawn)
    : m_spawn(std::move(spawn))
{
    // Calling an empty std::function throws std::bad_function_call, so m_spawn is always filled
    // here.
    if (!m_spawn) {
        m_spawn = [](pid_t pid, const QString &bundlePath) {
            AppRelaunch::spawn(pid, bundlePath, ShellResources::opener(bundlePath), defaultMaxPolls);
        };
    }
}

void LiveAppRelauncher::relaunch(pid_t pid, const QString &bundlePath)
{
    m_spawn(pid, bundlePath);
}

} // namespace ferrick::app
