/*
 * Walks an application's menus depth first and collects the pressable items, within limits on
 * time, children and menus. run() goes through the menu bar and visitMenu() through one menu,
 * calling itself for submenus; both write to one shared result. m_items and m_menus count over the
 * whole walk, while the deadline belongs to one visitMenu() call. Once m_stop is set, by a cancel
 * or by a limit met in visitMenu(), the loops still open end at their next check.
 */
#include "FerrickHub/MenuReader.h"

#include "FerrickHub/MenuShortcut.h"
#include "Platform/MenuAXSource.h"

#include <algorithm>

namespace ferrick::hub {

namespace {

using platform::MenuAXNode;
using platform::MenuNodeAttributes;
using platform::MenuNodeRole;

class Walk
{
public:
    Walk(platform::MenuAXSource &source, const MenuReadLimits &limits, const std::function<double()> &now,
         const std::function<bool()> &isCancelled)
        : m_source(source)
        , m_limits(limits)
        , m_now(now)
        , m_isCancelled(isCancelled)
    {
    }

    MenuReadResult run()
    {
        const std::vector<MenuAXNode> topLevel = m_source.menuBarItems();
        for (const MenuAXNode node : topLevel) {
            // A limit hit inside visitMenu() has already been recorded, so stopping here first
            // keeps it from being listed twice.
            if (m_stop || cancelled())
                break;
            if (m_items >= m_limits.maxItems) {
                skip(MenuReadSkip::itemLimit());
                break;
            }
            if (m_menus >= m_limits.maxMenus) {
                skip(MenuReadSkip::menuLimit());
                break;
            }
            visitMenu(node, {});
        }
        return std::move(m_result);
    }

private:
    // Once true it stays true, and the callback is not asked again. With an empty isCancelled the
    // walk cannot be cancelled.
    bool cancelled()
    {
        if (!m_stop && m_isCancelled && m_isCancelled())
            m_stop = true;
        return m_stop;
    }

    void skip(MenuReadSkip why)
    {
        if (why.kind != MenuReadSkip::Kind::Separator)
            m_result.truncated = true;
        m_result.skipped.push_back(why);
    }

    // The timeout is the smaller of the two bounds: with a budget of 1.5 s and 1.0 s spent, a read
    // gets 0.5 s even though elementTimeout is 1.0.
    std::optional<MenuNodeAttributes> readWithin(MenuAXNode node, double deadline)
    {
        return m_source.read(node, std::min(deadline - m_now(), m_limits.elementTimeout));
    }

    void visitMenu(MenuAXNode node, QStringList path)
    {
        if (cancelled())
            return;
        if (m_menus >= m_limits.maxMenus) {
            m_stop = true;
            skip(MenuReadSkip::menuLimit());
            return;
        }
        ++m_menus;
        double deadline = m_now() + m_limits.menuBudget;
        if (!(deadline - m_now() > 0) || !(m_limits.elementTimeout > 0)) {
            skip(MenuReadSkip::menuBudget(node));
            return;
        }
        const std::optional<MenuNodeAttributes> menu = readWithin(node, deadline);
        if (!menu) {
            skip(MenuReadSkip::unreadable(node));
            return;
        }
        // Only a menu-bar menu arrives with an empty path; a submenu's path already ends with its
        // own title.
        if (path.isEmpty())
            path = QStringList{menu->title};

        std::vector<MenuAXNode> list = menu->children;
        if (menu->submenu) {
            if (!(deadline - m_now() > 0)) {
                skip(MenuReadSkip::menuBudget(*menu->submenu));
                return;
            }
            const std::optional<MenuNodeAttributes> submenu = readWithin(*menu->submenu, deadline);
            if (!submenu) {
                skip(MenuReadSkip::unreadable(*menu->submenu));
                return;
            }
            list = submenu->children;
        }

        for (const MenuAXNode child : list) {
            if (cancelled())
                break;
            if (m_items >= m_limits.maxItems) {
                m_stop = true;
                skip(MenuReadSkip::itemLimit());
                break;
            }
            if (!(m_now() < deadline)) {
                skip(MenuReadSkip::menuBudget(node));
                break;
            }
            // Counted before the read, so separators and unreadable children use up maxItems too.
            ++m_items;
            // The clock may pass the deadline between the two checks; the read would then get a
            // timeout of zero or less.
            if (!(deadline - m_now() > 0)) {
                skip(MenuReadSkip::menuBudget(child));
                continue;
            }
            const std::optional<MenuNodeAttributes> item = readWithin(child, deadline);
            if (!item) {
                skip(MenuReadSkip::unreadable(child));
                continue;
            }
            if (item->role == MenuNodeRole::Separator || item->title.isEmpty()) {
                skip(MenuReadSkip::separator(child));
                continue;
            }
            QStringList childPath = path;
            childPath.append(item->title);
            // Qt hangs a menu element under the item; GTK 3 puts the items
            // directly under it. Either way the submenu's time is its own.
            const bool opensGtkMenu = item->role == MenuNodeRole::Menu && !item->children.empty();
            if (item->submenu || opensGtkMenu) {
                const double started = m_now();
                // Without a submenu node the child is itself the menu, so visitMenu() reads it a
                // second time.
                visitMenu(item->submenu ? *item->submenu : child, childPath);
                // Gives back the submenu's time: with a deadline of 11.5, a submenu visited from
                // 10.4 to 11.2 moves it to 12.3.
                deadline += m_now() - started;
                continue;
            }
            m_result.entries.push_back(
                MenuItemEntry{childPath, item->title, MenuShortcut::format(item->keyBinding), item->isEnabled, child});
        }
    }

    platform::MenuAXSource &m_source;
    const MenuReadLimits &m_limits;
    const std::function<double()> &m_now;
    const std::function<bool()> &m_isCancelled;
    int m_items = 0;
    int m_menus = 0;
    bool m_stop = false;
    MenuReadResult m_result;
};

} // namespace

MenuReadResult MenuReader::read(platform::MenuAXSource &source, const MenuReadLimits &limits,
                                const std::function<double()> &now, const std::function<bool()> &isCancelled)
{
    return Walk(source, limits, now, isCancelled).run();
}

} // namespace ferrick::hub
