#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace ferrick::hub {

/// Something the hub can search, registered under an id that identifies it.
class HubFindSource
{
public:
    virtual ~HubFindSource() = default;
    virtual QString id() const = 0;
};

/// The panel model's registry of find sources, in registration order. Main thread only.
class HubFindSources final
{
public:
    HubFindSources() = default;
    HubFindSources(const HubFindSources &) = delete;
    HubFindSources &operator=(const HubFindSources &) = delete;

    /// Replaces, in place, the source with the same id; appends a new id.
    void registerSource(std::shared_ptr<HubFindSource> source);
    const std::vector<std::shared_ptr<HubFindSource>> &sources() const { return m_sources; }

private:
    std::vector<std::shared_ptr<HubFindSource>> m_sources;
};

} // namespace ferrick::hub
