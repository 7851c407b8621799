/*
 * Keeps the strip's mode and pinned list in memory and writes each change through to the defaults
 * store. The constructor reads both values once, and the getters then answer from the members.
 * Both setters keep one order: return if nothing differs, update the member, emit the signal,
 * write the store, call onChanged. Signal handlers therefore run before the new value is stored.
 */
#include "FerrickHub/BubbleStripSettings.h"

#include "Platform/DefaultsStore.h"

#include <QVariantList>

#include <algorithm>

namespace ferrick::hub {

namespace {

std::vector<StripModule> loadPinned(const platform::DefaultsStore &defaults)
{
    const std::optional<QStringList> names = defaults.stringArrayValue(BubbleStripSettings::pinnedKey);
    if (!names)
        return BubbleStripSettings::defaultPinned;
    std::vector<StripModule> modules;
    // Unknown names are dropped one by one, so an array holding nothing else gives an empty list,
    // not the default one.
    for (const QString &name : *names)
        if (const auto module = core::fromRaw<StripModule>(name))
            modules.push_back(*module);
    return BubbleStripSettings::sanitised(modules);
}

} // namespace

BubbleStripSettings::BubbleStripSettings(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
    , m_mode(defaults.stringValue(modeKey) == QStringLiteral("pinned") ? StripMode::AlwaysThese : StripMode::ActiveNow)
    , m_pinned(loadPinned(defaults))
{
}

std::vector<StripModule> BubbleStripSettings::sanitised(const std::vector<StripModule> &list)
{
    std::vector<StripModule> result;
    // Walking the canonical order instead of the list sorts the result and removes duplicates in
    // one pass.
    for (const StripModule module : StripComposer::canonicalOrder) {
        if (std::find(list.begin(), list.end(), module) != list.end())
            result.push_back(module);
        if (int(result.size()) == StripComposer::maximumCells)
            break;
    }
    return result;
}

void BubbleStripSettings::setMode(StripMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_changed.emit();
    m_defaults.setValue(modeKey, core::rawValue(mode));
    if (onChanged)
        onChanged();
}

void BubbleStripSettings::setPinned(const std::vector<StripModule> &pinned)
{
    const std::vector<StripModule> clean = sanitised(pinned);
    if (clean == m_pinned)
        return;
    m_pinned = clean;
    m_changed.emit();
    QVariantList names;
    for (const StripModule module : clean)
        names.append(core::rawValue(module));
    m_defaults.setValue(pinnedKey, names);
    if (onChanged)
        onChanged();
}

void BubbleStripSettings::toggle(StripModule module)
{
    std::vector<StripModule> next = m_pinned;
    const auto it = std::find(next.begin(), next.end(), module);
    if (it != next.end())
        next.erase(it);
    else
        next.push_back(module);
    // The place of the appended module does not matter, because setPinned puts the list in
    // canonical order.
    setPinned(next);
}

} // namespace ferrick::hub
