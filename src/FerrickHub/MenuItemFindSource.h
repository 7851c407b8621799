#pragma once

#include "FerrickHub/HubFindSources.h"
#include "FerrickHub/MenuReadResult.h"

#include <functional>
#include <utility>
#include <vector>

namespace ferrick::hub {

/// The menu items of the application last in front as a hub find source, and
/// the matching of a typed query against them.
class MenuItemFindSource final : public HubFindSource
{
public:
    /// The most rows a query yields.
    static constexpr int maxMatches = 50;

    MenuItemFindSource(QString id, std::function<std::vector<MenuItemEntry>()> entries);

    QString id() const override { return m_id; }
    std::vector<MenuItemEntry> entries() const { return m_entries ? m_entries() : std::vector<MenuItemEntry>(); }

    /// Text folded for matching: case and accents ignored (no width folding).
    static QString fold(const QString &text);
    /// The entries matching `query` with their index in `entries`: the query
    /// is trimmed and folded (nothing left: no matches); an entry matches when
    /// its folded title, or its path joined with spaces, contains it. Titles
    /// that begin with the query come first, otherwise menu order; at most 50.
    static std::vector<std::pair<int, MenuItemEntry>> matches(const std::vector<MenuItemEntry> &entries,
                                                              const QString &query);

private:
    QString m_id;
    std::function<std::vector<MenuItemEntry>()> m_entries;
};

} // namespace ferrick::hub
