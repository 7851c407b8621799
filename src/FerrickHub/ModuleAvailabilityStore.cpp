/*
 * Keeps the switched-off modules in the defaults only, with no copy in memory: off decodes the
 * stored names on each call. setEnabled and apply work out a new set and hand it to write, the one
 * place that stores, counts and notifies.
 */
#include "FerrickHub/ModuleAvailabilityStore.h"

#include "FerrickHub/ModulePreset.h"

#include "Platform/DefaultsStore.h"

#include <QStringList>

#include <algorithm>

namespace ferrick::hub {

ModuleAvailabilityStore::ModuleAvailabilityStore(platform::DefaultsStore &defaults, HubModuleSet present)
    : m_defaults(defaults)
    , m_present(std::move(present))
{
}

HubModuleSet ModuleAvailabilityStore::off() const
{
    HubModuleSet result;
    for (const QString &name : m_defaults.stringArrayValue(key).value_or(QStringList())) {
        if (const auto module = core::fromRaw<HubModule>(name))
            result.insert(*module);
    }
    return result;
}

bool ModuleAvailabilityStore::canSwitchOff(HubModule module) const
{
    const HubModuleSet current = off();
    // Counts the other present modules that are on, leaving `module` out: with two on, either may
    // go; with one on, that one may not.
    const auto presentOn = std::count_if(m_present.begin(), m_present.end(),
                                         [&](HubModule m) { return current.count(m) == 0 && m != module; });
    return presentOn > 0;
}

void ModuleAvailabilityStore::setEnabled(HubModule module, bool enabled)
{
    HubModuleSet set = off();
    if (enabled) {
        set.erase(module);
    } else {
        const auto presentOn = std::count_if(m_present.begin(), m_present.end(),
                                             [&](HubModule m) { return set.count(m) == 0; });
        // This count includes the module itself if it is on, hence 1 and not 0 as the limit.
        if (presentOn <= 1)
            return;
        set.insert(module);
    }
    write(set);
}

void ModuleAvailabilityStore::write(const HubModuleSet &off)
{
    QStringList names;
    for (HubModule module : off)
        names.append(core::rawValue(module));
    // Sorting makes the stored list independent of the set's own order.
    std::sort(names.begin(), names.end());
    m_defaults.setValue(key, names);
    // Stored and counted before anyone is told, so handlers already see the new record and
    // revision.
    ++m_revision;
    m_changed.emit();
    if (m_onChange)
        m_onChange();
}

void ModuleAvailabilityStore::apply(const ModulePreset &preset)
{
    HubModuleSet set;
    for (HubModule module : allHubModules()) {
        if (preset.modules.count(module) == 0)
            set.insert(module);
    }
    write(set);
}

} // namespace ferrick::hub
