#include "FerrickClipboard/ClipboardHubAdapter.h"

#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickCore/HubContent.h"
#include "FerrickCore/HubSurface.h"

#include <algorithm>

namespace ferrick::clipboard {

ClipboardHubAdapter::ClipboardHubAdapter(ClipboardHistoryStore &store, std::shared_ptr<core::HubSurface> surface)
    : m_store(store)
    , m_surface(std::move(surface))
{
}

void ClipboardHubAdapter::sync()
{
    const auto items = m_store.queryLast(visibleSlotCount);
    std::vector<QString> wanted;
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        wanted.push_back(it->preview);

    const size_t shared = std::min(m_slots.size(), wanted.size());
    for (size_t i = 0; i < shared; ++i) {
        if (m_slots[i].preview == wanted[i])
            continue;
        m_surface->update(m_slots[i].id, core::HubContentMutation::text(wanted[i]));
        m_slots[i].preview = wanted[i];
    }
    for (size_t i = m_slots.size(); i < wanted.size(); ++i) {
        const core::HubContent content{core::HubContentID::make(), core::ModuleID::Clipboard, wanted[i],
                                       core::HubContentLifetime::liveActivity};
        m_surface->present(content);
        m_slots.push_back({content.id, wanted[i]});
    }
    if (wanted.size() < m_slots.size()) {
        for (size_t i = wanted.size(); i < m_slots.size(); ++i)
            m_surface->dismiss(m_slots[i].id);
        m_slots.resize(wanted.size());
    }
}

} // namespace ferrick::clipboard
