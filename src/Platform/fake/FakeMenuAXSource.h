#pragma once

#include "Platform/MenuAXSource.h"

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace ferrick::platform {

/// One node of a fake application's menus.
struct FakeMenuNode {
    MenuNodeRole role = MenuNodeRole::Item;
    QString title;
    bool isEnabled = true;
    QString keyBinding;
    /// A menu's items.
    std::vector<FakeMenuNode> items;
    /// The menu element under an item (the Qt shape).
    std::shared_ptr<FakeMenuNode> submenu;

    static FakeMenuNode item(const QString &title, const QString &keyBinding = {}, bool enabled = true);
    static FakeMenuNode separator();
    /// A titled menu as Qt exposes it: an item with a menu element under it.
    static FakeMenuNode qtMenu(const QString &title, std::vector<FakeMenuNode> items);
    /// A titled menu as GTK 3 exposes it: the items directly under it.
    static FakeMenuNode gtkMenu(const QString &title, std::vector<FakeMenuNode> items);
};

/// A menu source over an in-memory tree, for tests. Thread-safe: the walk
/// reads it on the reader's queue while tests inspect it.
class FakeMenuAXSource final : public MenuAXSource
{
public:
    explicit FakeMenuAXSource(std::vector<FakeMenuNode> menuBar = {});

    std::vector<MenuAXNode> menuBarItems() override;
    std::optional<MenuNodeAttributes> read(MenuAXNode node, double timeoutSeconds) override;
    bool press(MenuAXNode node) override;

    /// Called (without the lock) before each read with the node's title and
    /// the timeout asked for: tests move a manual clock here. Answering false
    /// makes the read fail (the application did not answer in time).
    void setOnRead(std::function<bool(const QString &title, double timeout)> onRead);
    /// Reads of nodes with this title fail from now on.
    void setUnreadable(const QString &title);
    /// Renames every node titled `from` (the application changed its menu).
    void rename(const QString &from, const QString &to);
    /// Enables or disables every node titled `title`.
    void setEnabled(const QString &title, bool enabled);
    /// What press() answers for a known node from now on (true at first).
    void setPressSucceeds(bool succeeds);

    /// The titles of the nodes pressed, in order.
    QStringList pressed() const;
    /// How many reads were made.
    int readCount() const;

private:
    MenuAXNode issue(const FakeMenuNode *node);

    mutable std::mutex m_lock;
    std::vector<FakeMenuNode> m_menuBar;
    std::map<int, const FakeMenuNode *> m_elements;
    int m_nextToken = 0;
    std::function<bool(const QString &, double)> m_onRead;
    std::set<QString> m_unreadable;
    bool m_pressSucceeds = true;
    QStringList m_pressed;
    int m_reads = 0;
};

} // namespace ferrick::platform
