/*
 * Keeps hub contents in an insertion-ordered hash map, so lookup by id is quick and iteration
 * follows presentation order. The map type sits behind a pointer, which keeps its library header
 * out of the class's own header. Copies are deep: each object owns its own map.
 */
#include "FerrickCore/HubContentMap.h"

#include <tsl/ordered_map.h>

namespace ferrick::core {

struct HubContentMap::Data {
    tsl::ordered_map<HubContentID, HubContent, std::hash<HubContentID>> map;
};

HubContentMap::HubContentMap()
    : d(std::make_unique<Data>())
{
}

HubContentMap::~HubContentMap() = default;

HubContentMap::HubContentMap(const HubContentMap &other)
    : d(std::make_unique<Data>(*other.d))
{
}

HubContentMap &HubContentMap::operator=(const HubContentMap &other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

bool HubContentMap::present(const HubContent &content)
{
    // Assigning to a known id leaves its position alone; `second` is true only for an insertion.
    return d->map.insert_or_assign(content.id, content).second;
}

bool HubContentMap::dismiss(const HubContentID &id)
{
    // erase keeps the order of the remaining contents (unordered_erase would
    // move the last one into the gap).
    return d->map.erase(id) > 0;
}

bool HubContentMap::update(const HubContentID &id, const HubContentMutation &mutation)
{
    auto it = d->map.find(id);
    if (it == d->map.end())
        return false;
    // For the other mutations `get_if` gives null; the content stays as it is, yet the result is
    // still true because the id exists.
    if (const auto *text = std::get_if<HubContentMutation::Text>(&mutation.change))
        it.value().previewText = text->text;
    return true;
}

bool HubContentMap::isEmpty() const
{
    return d->map.empty();
}

qsizetype HubContentMap::size() const
{
    return qsizetype(d->map.size());
}

const HubContent *HubContentMap::find(const HubContentID &id) const
{
    const auto it = d->map.find(id);
    // The pointer refers into the map, so it must not be kept across a change to the map.
    return it == d->map.end() ? nullptr : &it->second;
}

QList<HubContent> HubContentMap::contents() const
{
    QList<HubContent> result;
    result.reserve(size());
    for (const auto &[id, content] : d->map)
        result.append(content);
    return result;
}

} // namespace ferrick::core
