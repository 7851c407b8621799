#include "FerrickMedia/adapter/CurrentArt.h"

#include <utility>

namespace ferrick::media::adapter {

CurrentArt::CurrentArt(Fetch fetch)
    : m_fetch(std::move(fetch))
{
}

const std::optional<QByteArray> &CurrentArt::artOf(const QString &address)
{
    if (address != m_address) {
        m_address = address;
        // The old art goes before the new one is fetched, so at most one is held.
        m_art.reset();
        if (!address.isEmpty())
            m_art = m_fetch(address);
    }
    return m_art;
}

qsizetype CurrentArt::keptBytes() const
{
    return m_art ? m_art->size() : 0;
}

} // namespace ferrick::media::adapter
