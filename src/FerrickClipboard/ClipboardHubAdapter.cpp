/*
 * Turns the newest history items into short texts on a hub surface and sends only the differences.
 * Reading the store in place and asking the reader both end in show(), which compares the wanted
 * texts with m_slots. Those slots record what was presented, so they change together with the
 * surface calls.
 */
#include "FerrickClipboard/ClipboardHubAdapter.h"

#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickCore/HubContent.h"
#include "FerrickCore/HubSurface.h"

#include <algorithm>
#include <exception>

namespace ferrick::clipboard {

ClipboardHubAdapter::ClipboardHubAdapter(ClipboardHistoryStore &store,
                                         std::function<std::shared_ptr<core::HubSurface>()> primarySurface)
    : m_store(store)
    , m_primarySurface(std::move(primarySurface))
{
}

void ClipboardHubAdapter::sync()
{
    show(m_store.queryLast(visibleSlotCount));
}

void ClipboardHubAdapter::requestSync(std::function<void(const QString &error)> failed)
{
    if (!m_reader) {
        try {
            sync();
        } catch (const std::exception &error) {
            if (failed)
                failed(QString::fromUtf8(error.what()));
        }
        return;
    }
    // The answer holds only a weak reference to m_self, which dies with the adapter: an answer
    // that comes later ends without touching the adapter or calling `failed`.
    m_reader(visibleSlotCount, [adapter = std::weak_ptr<ClipboardHubAdapter *>(m_self), failed = std::move(failed)](
                                   std::vector<ClipboardItem> newestFirst, ReadFailure failure) {
        const auto self = adapter.lock();
        if (!self)
            return;
        if (failure) {
            if (failed)
                failed(*failure);
            return;
        }
        (*self)->show(newestFirst);
    });
}

void ClipboardHubAdapter::show(const std::vector<ClipboardItem> &items)
{
    std::vector<QString> wanted;
    // Items come newest first but slots run oldest first, so items C, B, A give the texts A, B, C.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        wanted.push_back(it->preview);

    const std::shared_ptr<core::HubSurface> surface = m_primarySurface ? m_primarySurface() : nullptr;
    // lock() also gives null once the old surface is gone; then nothing can be dismissed, but its
    // slots must still be forgotten.
    if (const std::shared_ptr<core::HubSurface> shown = m_surface.lock(); shown != surface) {
        if (shown)
            for (const Slot &slot : m_slots)
                shown->dismiss(slot.id);
        m_slots.clear();
        m_surface = surface;
    }
    if (!surface) {
        m_slots.clear(); // the surface they were on is gone
        return;
    }

    // Slots A, B, C with B, C, D wanted are all updated in place; with only A, B wanted, the third
    // is dismissed below.
    const size_t shared = std::min(m_slots.size(), wanted.size());
    for (size_t i = 0; i < shared; ++i) {
        if (m_slots[i].preview == wanted[i])
            continue;
        surface->update(m_slots[i].id, core::HubContentMutation::text(wanted[i]));
        m_slots[i].preview = wanted[i];
    }
    for (size_t i = m_slots.size(); i < wanted.size(); ++i) {
        const core::HubContent content{core::HubContentID::make(), core::ModuleID::Clipboard, wanted[i],
                                       core::HubContentLifetime::liveActivity};
        surface->present(content);
        m_slots.push_back({content.id, wanted[i]});
    }
    if (wanted.size() < m_slots.size()) {
        for (size_t i = wanted.size(); i < m_slots.size(); ++i)
            surface->dismiss(m_slots[i].id);
        m_slots.resize(wanted.size());
    }
}

} // namespace ferrick::clipboard
