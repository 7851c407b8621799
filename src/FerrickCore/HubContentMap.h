#pragma once

#include "FerrickCore/HubContent.h"
#include "FerrickCore/HubContentMutation.h"

#include <QList>

#include <memory>

namespace ferrick::core {

/// The contents a hub surface holds, keyed by id in presentation order. A known
/// id keeps its place when replaced; removal keeps the order of the rest.
class HubContentMap
{
public:
    HubContentMap();
    ~HubContentMap();
    HubContentMap(const HubContentMap &other);
    HubContentMap &operator=(const HubContentMap &other);

    /// Stores `content` under its id; returns true when the id was new (appended).
    bool present(const HubContent &content);
    /// Removes the content with `id`; returns whether there was one.
    bool dismiss(const HubContentID &id);
    /// Applies `mutation` to the content with `id` in place (only a text mutation
    /// changes it); returns false, changing nothing, when there is no such content.
    bool update(const HubContentID &id, const HubContentMutation &mutation);

    bool isEmpty() const;
    qsizetype size() const;
    /// The content with `id`, or null.
    const HubContent *find(const HubContentID &id) const;
    /// All contents in order.
    QList<HubContent> contents() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace ferrick::core
