#pragma once

#include "FerrickHub/HubModule.h"
#include "FerrickHub/ModuleActivity.h"
#include "FerrickHub/ModulePreset.h"

#include "FerrickCoreTypes/Signal.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace ferrick::hub {

class ModuleAvailabilityStore;

/// What switching a module off would stop.
namespace ModuleShutdown {
/// The consequence lines for `module` under `activity`; empty when nothing is lost.
QStringList consequences(HubModule module, const ModuleActivity &activity);
} // namespace ModuleShutdown

/// Sits between the module switches and presets and the availability store:
/// an idle module goes off at once, a busy one first yields a pending
/// question listing what will happen, and goes off only on confirm(). At
/// most one question is open; any later switch or preset drops it. Main thread only.
class ModuleShutdownConfirmation final
{
public:
    /// The switch-off of one module, or the application of a preset.
    using Target = std::variant<HubModule, ModulePreset>;
    struct Pending {
        Target target;
        QStringList consequences; ///< never empty
        friend bool operator==(const Pending &, const Pending &) = default;
    };

    /// `activity` is asked afresh whenever consequences are computed.
    ModuleShutdownConfirmation(ModuleAvailabilityStore &store, std::function<ModuleActivity()> activity);
    ModuleShutdownConfirmation(const ModuleShutdownConfirmation &) = delete;
    ModuleShutdownConfirmation &operator=(const ModuleShutdownConfirmation &) = delete;

    const std::optional<Pending> &pending() const { return m_pending; }
    /// Observers hear only of a real change. Setting none is what Cancel does.
    void setPending(std::optional<Pending> pending);

    /// A module switch: on at once; off at once unless something would be lost.
    void setEnabled(HubModule module, bool enabled);
    /// A preset choice: applied at once unless something would be lost.
    void choosePreset(const ModulePreset &preset);
    /// "Turn Off": recomputes the lines; a new non-empty list replaces the
    /// question (to be confirmed again), otherwise the switch happens.
    void confirm();

    [[nodiscard]] core::Subscription observe(std::function<void()> handler)
    {
        return m_changed.connect(std::move(handler));
    }

private:
    QStringList consequences(const Target &target) const;

    ModuleAvailabilityStore &m_store;
    std::function<ModuleActivity()> m_activity;
    std::optional<Pending> m_pending;
    core::Signal<> m_changed;
};

} // namespace ferrick::hub
