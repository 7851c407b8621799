/*
 * Finds and ranks the menu entries that fit a typed query. The query and the entry texts go
 * through the same fold(), so they are compared in one form. Hits are gathered in menu order, then
 * ranked, then cut to the limit.
 */
#include "FerrickHub/MenuItemFindSource.h"

#include <algorithm>

namespace ferrick::hub {

MenuItemFindSource::MenuItemFindSource(QString id, std::function<std::vector<MenuItemEntry>()> entries)
    : m_id(std::move(id))
    , m_entries(std::move(entries))
{
}

// "É" becomes "E" plus a combining accent, loses the accent and ends as "e", so either spelling
// finds the other.
QString MenuItemFindSource::fold(const QString &text)
{
    // Decompose, drop the combining marks (the accents), then fold the case.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            bare.append(c);
    }
    return bare.toCaseFolded();
}

std::vector<std::pair<int, MenuItemEntry>> MenuItemFindSource::matches(const std::vector<MenuItemEntry> &entries,
                                                                       const QString &query)
{
    const QString needle = fold(query.trimmed());
    if (needle.isEmpty())
        return {};
    std::vector<std::pair<int, MenuItemEntry>> found;
    std::vector<bool> titleFirst;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuItemEntry &entry = entries[i];
        const QString title = fold(entry.title);
        // The joined path lets a query span levels: "file op" matches the path File, Open.
        if (!title.contains(needle) && !fold(entry.path.join(QLatin1Char(' '))).contains(needle))
            continue;
        found.emplace_back(int(i), entry);
        titleFirst.push_back(title.startsWith(needle));
    }
    std::vector<std::size_t> order(found.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting indices keeps `titleFirst` aligned with `found`, and a stable sort preserves menu
    // order within both groups. For the query "open", the title "Open" moves ahead of an earlier
    // "Reopen".
    std::stable_sort(order.begin(), order.end(),
                     [&titleFirst](std::size_t a, std::size_t b) { return titleFirst[a] && !titleFirst[b]; });
    std::vector<std::pair<int, MenuItemEntry>> ranked;
    // The cut follows the ranking, so a title match late in the menus is not crowded out by
    // earlier, weaker ones.
    for (std::size_t i = 0; i < order.size() && int(ranked.size()) < maxMatches; ++i)
        ranked.push_back(std::move(found[order[i]]));
    return ranked;
}

} // namespace ferrick::hub
