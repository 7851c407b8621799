#pragma once

#include "FerrickHub/HubModule.h"

#include "FerrickCoreTypes/Signal.h"

#include <QString>

#include <functional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::hub {

struct ModulePreset;

/// The one record of which modules the user switched off, stored under
/// "ferrick.modules.off" as the sorted raw values. A switched-off module
/// keeps its data and settings; the store records only the switch. One per
/// process, main thread only.
class ModuleAvailabilityStore final
{
public:
    static inline const QString key = QStringLiteral("ferrick.modules.off");

    /// `present` are the modules that exist in this program: at least one of
    /// them stays on (all nine by default, so at most eight are ever switched off).
    explicit ModuleAvailabilityStore(platform::DefaultsStore &defaults, HubModuleSet present = allHubModules());
    ModuleAvailabilityStore(const ModuleAvailabilityStore &) = delete;
    ModuleAvailabilityStore &operator=(const ModuleAvailabilityStore &) = delete;

    /// The switched-off modules, read from the defaults on every call. An
    /// absent or ill-typed value reads as none; unknown names are skipped.
    HubModuleSet off() const;
    bool isEnabled(HubModule module) const { return off().count(module) == 0; }
    const HubModuleSet &presentModules() const { return m_present; }
    /// Whether switching `module` off would leave a present module on.
    bool canSwitchOff(HubModule module) const;

    /// Switches one module on or off. Switching off is refused (no write, no
    /// notification) when it would leave no present module on.
    void setEnabled(HubModule module, bool enabled);
    /// Replaces the whole record; always stores, counts a revision, tells the
    /// observers and then calls onChange, even when the set is unchanged.
    void write(const HubModuleSet &off);
    /// Switches off every module the preset does not name.
    void apply(const ModulePreset &preset);

    /// Incremented by every write.
    qint64 revision() const { return m_revision; }
    /// Called after every write (after the observers), on the writer's thread.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }
    /// Calls `handler` after every write.
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }

private:
    platform::DefaultsStore &m_defaults;
    HubModuleSet m_present;
    qint64 m_revision = 0;
    std::function<void()> m_onChange;
    core::Signal<> m_changed;
};

} // namespace ferrick::hub
