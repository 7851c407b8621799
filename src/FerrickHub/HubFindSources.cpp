/*
 * Keeps at most one source per id by a linear search; a null source is ignored, so stored entries
 * can be dereferenced unchecked.
 */
#include "FerrickHub/HubFindSources.h"

namespace ferrick::hub {

void HubFindSources::registerSource(std::shared_ptr<HubFindSource> source)
{
    if (!source)
        return;
    const QString id = source->id();
    for (auto &existing : m_sources) {
        if (existing->id() == id) {
            existing = std::move(source);
            return;
        }
    }
    m_sources.push_back(std::move(source));
}

} // namespace ferrick::hub
