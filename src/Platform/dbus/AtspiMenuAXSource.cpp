/*
 * Reads and presses the menus of one application over the accessibility bus, with blocking calls.
 * menuBarItems() comes first: it opens the connection, finds the process's menu bar and issues a
 * token for each item on it. read() turns a token into the node's attributes and issues further
 * tokens for its children or submenu, so a caller walks the menus level by level; press() triggers
 * the item behind a token. The three share the connection and the token map under one lock, which
 * is held during the bus calls, so they run one after another.
 */
#include "Platform/dbus/AtspiMenuAXSource.h"

#include "Platform/dbus/AtspiMenuAccessibility.h"
#include "Platform/dbus/AtspiStateSet.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <algorithm>
#include <cmath>
#include <deque>

namespace ferrick::platform {

namespace {

using Element = AtspiMenuAXSource::Element;

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");

// How long looking up the application and its menu bar may wait per request,
// and how much of the application's tree the search for the menu bar visits.
constexpr int lookupTimeoutMs = 1000;
constexpr int menuBarSearchDepth = 8;
constexpr int menuBarSearchNodes = 300;

// AT-SPI state bits (AtspiStateType).
constexpr quint64 stateActive = 1ull << 1;
constexpr quint64 stateEnabled = 1ull << 8;

// Waits for the reply for at least 1 ms. A reply without arguments counts as a failure, so callers
// may take the first argument without checking for it.
std::optional<QDBusMessage> call(const QDBusConnection &bus, const Element &element, const QString &interface,
                                 const QString &method, const QVariantList &arguments, int timeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(element.service, element.path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus.call(message, QDBus::Block, std::max(1, timeoutMs));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply;
}

// None means the question failed; an empty list means the element has no children. read() depends
// on the difference.
std::optional<std::vector<Element>> childrenOf(const QDBusConnection &bus, const Element &element, int timeoutMs)
{
    const auto reply = call(bus, element, accessibleInterface, QStringLiteral("GetChildren"), {}, timeoutMs);
    if (!reply || !reply->arguments().constFirst().canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument list = reply->arguments().constFirst().value<QDBusArgument>();
    // Reading a D-Bus value must follow its exact type, here a list of bus name and object path
    // pairs, so any other shape is refused before it is read.
    if (list.currentSignature() != QStringLiteral("a(so)"))
        return std::nullopt;
    std::vector<Element> children;
    list.beginArray();
    while (!list.atEnd()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        list.endStructure();
        children.push_back({service, path.path()});
    }
    list.endArray();
    return children;
}

std::optional<QString> roleNameOf(const QDBusConnection &bus, const Element &element, int timeoutMs)
{
    // The role's name, never translated (GetLocalizedRoleName is the other one).
    const auto reply = call(bus, element, accessibleInterface, QStringLiteral("GetRoleName"), {}, timeoutMs);
    if (!reply || reply->arguments().constFirst().typeId() != QMetaType::QString)
        return std::nullopt;
    return reply->arguments().constFirst().toString();
}

// An empty name stands for a failed call as well, so a node without a readable name is still
// usable.
QString nameOf(const QDBusConnection &bus, const Element &element, int timeoutMs)
{
    const auto reply = call(bus, element, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                            {accessibleInterface, QStringLiteral("Name")}, timeoutMs);
    if (!reply)
        return {};
    const QVariant value = reply->arguments().constFirst();
    if (value.canConvert<QDBusVariant>())
        return value.value<QDBusVariant>().variant().toString();
    return value.toString();
}

std::optional<quint64> stateOf(const QDBusConnection &bus, const Element &element, int timeoutMs)
{
    const auto reply = call(bus, element, accessibleInterface, QStringLiteral("GetState"), {}, timeoutMs);
    if (!reply || !reply->arguments().constFirst().canConvert<QDBusArgument>())
        return std::nullopt;
    return atspiStateBits(reply->arguments().constFirst().value<QDBusArgument>());
}

struct ActionInfo {
    QString name;
    QString keyBinding;
};

// Answers an empty list both when the call fails and when the element has no actions.
std::vector<ActionInfo> actionsOf(const QDBusConnection &bus, const Element &element, int timeoutMs)
{
    const auto reply = call(bus, element, actionInterface, QStringLiteral("GetActions"), {}, timeoutMs);
    if (!reply || !reply->arguments().constFirst().canConvert<QDBusArgument>())
        return {};
    const QDBusArgument list = reply->arguments().constFirst().value<QDBusArgument>();
    if (list.currentSignature() != QStringLiteral("a(sss)"))
        return {};
    std::vector<ActionInfo> actions;
    list.beginArray();
    while (!list.atEnd()) {
        QString name, description, keyBinding;
        list.beginStructure();
        // The description is not kept, but it has to be read to reach the key binding behind it.
        list >> name >> description >> keyBinding;
        list.endStructure();
        actions.push_back({name, keyBinding});
    }
    list.endArray();
    return actions;
}

// The index of the action that triggers the item, as DoAction expects it. Case is ignored: for
// "ShowMenu" and "Press" the answer is 1. With no known name it is 0, so callers must first make
// sure that the list is not empty.
int pressActionIndex(const std::vector<ActionInfo> &actions)
{
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const QString name = actions[i].name.toLower();
        if (name == QStringLiteral("press") || name == QStringLiteral("click") || name == QStringLiteral("activate"))
            return int(i);
    }
    return 0;
}

bool isMenuContainer(const QString &role)
{
    return role == QStringLiteral("popup menu") || role == QStringLiteral("menu");
}

// The bus itself is asked which process owns the connection, so the answer does not depend on what
// the application says about itself.
std::optional<qint64> processOf(const QDBusConnection &bus, const QString &service)
{
    const auto reply = call(bus, {QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")},
                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
                            {service}, lookupTimeoutMs);
    if (!reply)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = reply->arguments().constFirst().toLongLong(&ok);
    return ok ? std::optional<qint64>(pid) : std::nullopt;
}

/// The application's menu bar: breadth first over its tree, active windows
/// first, without entering menus.
std::optional<Element> findMenuBar(const QDBusConnection &bus, const Element &application)
{
    struct Pending {
        Element element;
        int depth;
    };
    const auto windows = childrenOf(bus, application, lookupTimeoutMs);
    if (!windows)
        return std::nullopt;
    // The active window's menu bar first.
    std::vector<Element> ordered;
    std::vector<Element> inactive;
    for (const Element &window : *windows) {
        // A window whose state cannot be read counts as inactive; it is searched later, not left
        // out.
        if ((stateOf(bus, window, lookupTimeoutMs).value_or(0) & stateActive) != 0)
            ordered.push_back(window);
        else
            inactive.push_back(window);
    }
    // Within each group the windows keep the application's order.
    ordered.insert(ordered.end(), inactive.begin(), inactive.end());
    std::deque<Pending> queue;
    for (const Element &window : ordered)
        queue.push_back({window, 1});
    int visited = 0;
    // Bounds the search in a large or endless tree: after 300 nodes it gives up and answers none.
    while (!queue.empty() && visited < menuBarSearchNodes) {
        const Pending next = queue.front();
        queue.pop_front();
        ++visited;
        const std::optional<QString> role = roleNameOf(bus, next.element, lookupTimeoutMs);
        // A node that does not answer is passed over together with what lies below it, and the
        // search goes on with the rest of the queue.
        if (!role)
            continue;
        if (*role == QStringLiteral("menu bar"))
            return next.element;
        // Windows have depth 1. A node at depth 7 still puts its children in the queue; one at
        // depth 8 is checked but not opened. Leaving menus closed saves the node budget for places
        // where a menu bar can be.
        if (isMenuContainer(*role) || next.depth >= menuBarSearchDepth)
            continue;
        if (const auto children = childrenOf(bus, next.element, lookupTimeoutMs)) {
            for (const Element &child : *children)
                queue.push_back({child, next.depth + 1});
        }
    }
    return std::nullopt;
}

} // namespace

AtspiMenuAXSource::AtspiMenuAXSource(AtspiMenuAccessibility &accessibility, qint64 pid,
                                     std::optional<quint64> startTime, ProcessStartTimeReader startTimeOf)
    : m_accessibility(accessibility)
    , m_pid(pid)
    , m_startTime(startTime)
    , m_startTimeOf(std::move(startTimeOf))
{
}

AtspiMenuAXSource::~AtspiMenuAXSource() = default;

bool AtspiMenuAXSource::isSameProcess() const
{
    // A pid that names no process, or a later process that got the same pid,
    // is not the application whose menus were asked for.
    const std::optional<quint64> now = m_startTimeOf ? m_startTimeOf(m_pid) : std::nullopt;
    // Both start times must be known and equal. Without a reader, or without a start time given at
    // construction, the answer is no and no menu is read or pressed.
    if (!now)
        return false;
    return m_startTime && *m_startTime == *now;
}

// Remembers the element under a fresh number. An element met twice gets two tokens, and both lead
// to it. The caller must hold m_lock, which guards the counter and the map.
MenuAXNode AtspiMenuAXSource::issue(const Element &element)
{
    const MenuAXNode token{m_nextToken++};
    m_elements.emplace(token.rawValue, element);
    return token;
}

std::vector<MenuAXNode> AtspiMenuAXSource::menuBarItems()
{
    std::lock_guard lock(m_lock);
    if (!isSameProcess())
        return {};
    // Fetched on first use and then kept; read() and press() use this connection and do not open
    // one themselves.
    if (!m_bus)
        m_bus = m_accessibility.connection();
    if (!m_bus)
        return {};
    const QDBusConnection &bus = *m_bus;
    // The registry's root object has the running applications as its children.
    const Element registry{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
    const auto applications = childrenOf(bus, registry, lookupTimeoutMs);
    if (!applications)
        return {};
    for (const Element &application : *applications) {
        // An application whose process cannot be found out compares unequal and is skipped too.
        if (processOf(bus, application.service) != m_pid)
            continue;
        const std::optional<Element> menuBar = findMenuBar(bus, application);
        // One process can appear as several applications, so one without a menu bar does not end
        // the search.
        if (!menuBar)
            continue;
        const auto items = childrenOf(bus, *menuBar, lookupTimeoutMs);
        if (!items)
            return {};
        std::vector<MenuAXNode> tokens;
        for (const Element &item : *items)
            tokens.push_back(issue(item));
        return tokens;
    }
    return {};
}

// Answers none for an unknown token, a timeout that is not above zero (NaN included), or when the
// role, state or children cannot be read. An unreadable name, submenu role or action list only
// leaves its part empty.
std::optional<MenuNodeAttributes> AtspiMenuAXSource::read(MenuAXNode node, double timeoutSeconds)
{
    std::lock_guard lock(m_lock);
    const auto it = m_elements.find(node.rawValue);
    if (it == m_elements.end() || !(timeoutSeconds > 0) || !m_bus)
        return std::nullopt;
    // A copy, because issue() adds to the map further down and the iterator need not survive that.
    const Element element = it->second;
    const QDBusConnection &bus = *m_bus;
    // Rounded up, so a tiny timeout still gives 1 ms, and capped at 60 seconds so that the value
    // fits an int. It applies to each request below, not to their sum.
    const int timeoutMs = int(std::ceil(std::min(timeoutSeconds, 60.0) * 1000));
    const std::optional<QString> role = roleNameOf(bus, element, timeoutMs);
    if (!role)
        return std::nullopt;
    const std::optional<quint64> state = stateOf(bus, element, timeoutMs);
    const auto children = childrenOf(bus, element, timeoutMs);
    if (!state || !children)
        return std::nullopt;

    MenuNodeAttributes attributes;
    attributes.title = nameOf(bus, element, timeoutMs);
    attributes.isEnabled = (*state & stateEnabled) != 0;
    if (*role == QStringLiteral("separator")) {
        attributes.role = MenuNodeRole::Separator;
        return attributes;
    }
    if (isMenuContainer(*role)) {
        // A popup menu (Qt), or a submenu item whose items hang directly under
        // it (GTK 3): either way its children are its items.
        attributes.role = MenuNodeRole::Menu;
        // Children are only given tokens here; their own attributes are read when the caller asks
        // for them.
        for (const Element &child : *children)
            attributes.children.push_back(issue(child));
        return attributes;
    }
    attributes.role = MenuNodeRole::Item;
    if (!children->empty()) {
        // Qt: a menu item that opens a submenu holds the popup menu.
        const std::optional<QString> childRole = roleNameOf(bus, children->front(), timeoutMs);
        // Only the first child is looked at. If its role is unreadable or no menu, the node is
        // treated as a plain item.
        if (childRole && isMenuContainer(*childRole))
            attributes.submenu = issue(children->front());
    }
    // The key binding is asked for only when the item opens no submenu, and it is taken from the
    // same action that press() would trigger.
    if (!attributes.submenu) {
        const std::vector<ActionInfo> actions = actionsOf(bus, element, timeoutMs);
        if (!actions.empty())
            attributes.keyBinding = actions[std::size_t(pressActionIndex(actions))].keyBinding;
    }
    return attributes;
}

bool AtspiMenuAXSource::press(MenuAXNode node)
{
    std::lock_guard lock(m_lock);
    const auto it = m_elements.find(node.rawValue);
    // The process is checked again because time passes between reading a menu and pressing an
    // item, and the pid may belong to another process by now.
    if (it == m_elements.end() || !m_bus || !isSameProcess())
        return false;
    // The actions are read anew, so the index matches the list the application has at this moment.
    const std::vector<ActionInfo> actions = actionsOf(*m_bus, it->second, lookupTimeoutMs);
    if (actions.empty())
        return false;
    const auto reply = call(*m_bus, it->second, actionInterface, QStringLiteral("DoAction"),
                            {QVariant::fromValue(pressActionIndex(actions))}, lookupTimeoutMs);
    // True only if the application answered and reported that the action was done; a timeout
    // counts as false, although the action may still take place.
    return reply && reply->arguments().constFirst().toBool();
}

} // namespace ferrick::platform
