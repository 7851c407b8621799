#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::app {

struct AppServices;

/// What every global shortcut words its Secure Input notice from: whether
/// another program keeps keystrokes from everyone else now, and the front
/// application's name. Main thread only.
struct ShortcutProbes {
    std::function<bool()> secureInputEnabled;
    /// Calls the handler after each change of secureInputEnabled(); an
    /// inactive subscription (or none set) means it must be looked at again.
    std::function<core::Subscription(std::function<void()>)> observeSecureInput;
    std::function<std::optional<QString>()> frontmostAppName;

    /// Over the services: without a Secure Input probe it is never on;
    /// without an application directory, or for a window that names no
    /// process or no named application, there is no name.
    static ShortcutProbes from(const AppServices &services);
};

} // namespace ferrick::app
