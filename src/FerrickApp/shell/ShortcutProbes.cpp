/*
 * Wraps the services that are present in callables; an absent service leaves its members as empty
 * std::functions, so callers must test them before calling.
 */
#include "FerrickApp/shell/ShortcutProbes.h"

#include "FerrickApp/shell/AppServices.h"
#include "Platform/ApplicationDirectory.h"
#include "Platform/FrontApplicationObserver.h"
#include "Platform/SecureEventInputProbe.h"

namespace ferrick::app {

ShortcutProbes ShortcutProbes::from(const AppServices &services)
{
    ShortcutProbes probes;
    if (platform::SecureEventInputProbe *probe = services.secureEventInput) {
        probes.secureInputEnabled = [probe] { return probe->isSecureEventInputEnabled(); };
        probes.observeSecureInput = [probe](std::function<void()> handler) {
            return probe->observeChanges(std::move(handler));
        };
    }
    if (platform::ApplicationDirectory *applications = services.applications) {
        // The callable below keeps plain pointers to the observer and the directory, so both must
        // outlive each copy of the probes.
        platform::FrontApplicationObserver *front = &services.hub.frontApplication;
        probes.frontmostAppName = [front, applications]() -> std::optional<QString> {
            const std::optional<qint64> pid = front->frontApplication();
            // A zero or negative id counts as no process, so identify() is asked only about
            // positive ones.
            if (!pid || *pid <= 0)
                return std::nullopt;
            const auto identity = applications->identify(*pid);
            if (!identity || identity->name.isEmpty())
                return std::nullopt;
            return identity->name;
        };
    }
    return probes;
}

} // namespace ferrick::app
