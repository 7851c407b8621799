/*
 * Starts and stops what belongs to each module by calling the callbacks it was built with. apply
 * compares the new switched-off set with the one applied before and acts only on modules whose
 * state differs, going through hotkeys, then observers, then allowances.
 */
#include "FerrickHub/ModuleRuntime.h"

#include <utility>

namespace ferrick::hub {

namespace {
void call(const std::function<void()> &f)
{
    if (f)
        f();
}
} // namespace

ModuleRuntime::ModuleRuntime(std::vector<HotkeyBinding> hotkeys, std::vector<ObserverBinding> observers,
                             std::vector<AllowanceBinding> allowances,
                             std::function<void(const QString &)> removeFromCatalog,
                             std::function<void()> cancelDictationIfRecording,
                             std::function<void()> cancelFileTranscriptionIfRunning)
    : m_hotkeys(std::move(hotkeys))
    , m_observers(std::move(observers))
    , m_allowances(std::move(allowances))
    , m_removeFromCatalog(std::move(removeFromCatalog))
    , m_cancelDictationIfRecording(std::move(cancelDictationIfRecording))
    , m_cancelFileTranscriptionIfRunning(std::move(cancelFileTranscriptionIfRunning))
{
}

void ModuleRuntime::apply(const HubModuleSet &off)
{
    // The new set is recorded before any callback runs. On the first call there is no earlier set,
    // so every module counts as changed and gets its start or stop.
    const std::optional<HubModuleSet> before = std::exchange(m_applied, off);
    // A module whose state is the one applied last time keeps what it has.
    const auto changed = [&](HubModule module) {
        return !before || (before->count(module) != 0) != (off.count(module) != 0);
    };
    for (const HotkeyBinding &binding : m_hotkeys) {
        if (!changed(binding.module))
            continue;
        if (off.count(binding.module) != 0) {
            // Running dictation work is cancelled before the hotkey goes. This depends on a
            // Dictation entry in m_hotkeys, and runs once for each such entry.
            if (binding.module == HubModule::Dictation) {
                call(m_cancelDictationIfRecording);
                call(m_cancelFileTranscriptionIfRunning);
            }
            call(binding.uninstall);
            if (m_removeFromCatalog)
                m_removeFromCatalog(binding.id);
        } else {
            call(binding.install);
            call(binding.recordInCatalog);
        }
    }
    for (const ObserverBinding &binding : m_observers) {
        if (changed(binding.module))
            call(off.count(binding.module) != 0 ? binding.stop : binding.start);
    }
    for (const AllowanceBinding &binding : m_allowances) {
        // setAllowed takes an argument, so it cannot go through call and needs its own check for
        // an empty function.
        if (binding.setAllowed && changed(binding.module))
            binding.setAllowed(off.count(binding.module) == 0);
    }
}

} // namespace ferrick::hub
