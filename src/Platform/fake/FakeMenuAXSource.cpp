/*
 * Serves an in-memory menu tree through numbered tokens, as a client would walk an application's
 * menus. menuBarItems() issues tokens for the top nodes, and read() turns a token into attributes
 * and issues tokens for the children, so a walk goes down level by level. Tokens point straight
 * into m_menuBar, which is edited in place and keeps its shape, so they stay valid after a rename.
 * The mutex guards the tree and the records, but is released while the read hook runs.
 */
#include "Platform/fake/FakeMenuAXSource.h"

namespace ferrick::platform {

namespace {

// Visits depth first, covering both menu shapes: items directly under a node, and items under a
// separate submenu element.
void forEachNode(std::vector<FakeMenuNode> &nodes, const std::function<void(FakeMenuNode &)> &f)
{
    for (FakeMenuNode &node : nodes) {
        f(node);
        forEachNode(node.items, f);
        if (node.submenu) {
            f(*node.submenu);
            forEachNode(node.submenu->items, f);
        }
    }
}

} // namespace

FakeMenuNode FakeMenuNode::item(const QString &title, const QString &keyBinding, bool enabled)
{
    return FakeMenuNode{MenuNodeRole::Item, title, enabled, keyBinding, {}, nullptr};
}

FakeMenuNode FakeMenuNode::separator()
{
    return FakeMenuNode{MenuNodeRole::Separator, QString(), true, QString(), {}, nullptr};
}

FakeMenuNode FakeMenuNode::qtMenu(const QString &title, std::vector<FakeMenuNode> items)
{
    // The title sits on the outer item and the menu element under it has an empty one. Copies of
    // the node share that element through the shared_ptr.
    FakeMenuNode node = item(title);
    node.submenu = std::make_shared<FakeMenuNode>(FakeMenuNode{MenuNodeRole::Menu, QString(), true, QString(),
                                                               std::move(items), nullptr});
    return node;
}

FakeMenuNode FakeMenuNode::gtkMenu(const QString &title, std::vector<FakeMenuNode> items)
{
    return FakeMenuNode{MenuNodeRole::Menu, title, true, QString(), std::move(items), nullptr};
}

FakeMenuAXSource::FakeMenuAXSource(std::vector<FakeMenuNode> menuBar)
    : m_menuBar(std::move(menuBar))
{
}

// The caller must hold m_lock. Each call gives a new number, so reading a menu twice yields
// different tokens for the same child, and the earlier ones keep working.
MenuAXNode FakeMenuAXSource::issue(const FakeMenuNode *node)
{
    const MenuAXNode token{m_nextToken++};
    m_elements[token.rawValue] = node;
    return token;
}

std::vector<MenuAXNode> FakeMenuAXSource::menuBarItems()
{
    std::lock_guard lock(m_lock);
    std::vector<MenuAXNode> tokens;
    for (const FakeMenuNode &node : m_menuBar)
        tokens.push_back(issue(&node));
    return tokens;
}

std::optional<MenuNodeAttributes> FakeMenuAXSource::read(MenuAXNode node, double timeoutSeconds)
{
    std::function<bool(const QString &, double)> onRead;
    QString title;
    {
        std::lock_guard lock(m_lock);
        // Counted before the checks, so failed reads are included.
        ++m_reads;
        const auto it = m_elements.find(node.rawValue);
        // With no time left the read fails before the hook is called.
        if (it == m_elements.end() || timeoutSeconds <= 0)
            return std::nullopt;
        onRead = m_onRead;
        // Copied under the lock, because the hook below runs without it and rename() could change
        // the title meanwhile.
        title = it->second->title;
    }
    if (onRead && !onRead(title, timeoutSeconds))
        return std::nullopt;
    std::lock_guard lock(m_lock);
    // Looked up again after the hook, so its changes show: if the hook renames "Open" to "Close",
    // it was passed "Open" but this read returns "Close".
    const FakeMenuNode &element = *m_elements.at(node.rawValue);
    if (m_unreadable.count(element.title) != 0)
        return std::nullopt;
    MenuNodeAttributes attributes{element.role, element.title, element.isEnabled, element.keyBinding, {}, {}};
    // Items are listed for the menu role alone; a Qt-shaped title reaches its entries through
    // `submenu` instead.
    if (element.role == MenuNodeRole::Menu) {
        for (const FakeMenuNode &child : element.items)
            attributes.children.push_back(issue(&child));
    }
    if (element.submenu)
        attributes.submenu = issue(element.submenu.get());
    return attributes;
}

bool FakeMenuAXSource::press(MenuAXNode node)
{
    std::lock_guard lock(m_lock);
    const auto it = m_elements.find(node.rawValue);
    // A disabled node can still be pressed: just an unknown token or setPressSucceeds(false) makes
    // this fail.
    if (it == m_elements.end() || !m_pressSucceeds)
        return false;
    // Stores the title as it is now, so a later rename does not alter the record.
    m_pressed.append(it->second->title);
    return true;
}

void FakeMenuAXSource::setOnRead(std::function<bool(const QString &, double)> onRead)
{
    std::lock_guard lock(m_lock);
    m_onRead = std::move(onRead);
}

void FakeMenuAXSource::setUnreadable(const QString &title)
{
    std::lock_guard lock(m_lock);
    m_unreadable.insert(title);
}

void FakeMenuAXSource::rename(const QString &from, const QString &to)
{
    std::lock_guard lock(m_lock);
    forEachNode(m_menuBar, [&](FakeMenuNode &node) {
        if (node.title == from)
            node.title = to;
    });
}

void FakeMenuAXSource::setEnabled(const QString &title, bool enabled)
{
    std::lock_guard lock(m_lock);
    forEachNode(m_menuBar, [&](FakeMenuNode &node) {
        if (node.title == title)
            node.isEnabled = enabled;
    });
}

void FakeMenuAXSource::setPressSucceeds(bool succeeds)
{
    std::lock_guard lock(m_lock);
    m_pressSucceeds = succeeds;
}

QStringList FakeMenuAXSource::pressed() const
{
    std::lock_guard lock(m_lock);
    return m_pressed;
}

int FakeMenuAXSource::readCount() const
{
    std::lock_guard lock(m_lock);
    return m_reads;
}

} // namespace ferrick::platform
