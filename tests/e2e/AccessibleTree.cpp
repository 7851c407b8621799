/*
 * Reads and drives accessible objects over the accessibility bus with blocking D-Bus calls.
 * Whole-tree searches start from the applications the registry lists, narrowed to one process, and
 * go down level by level through children(); waitFor repeats such a search until something
 * matches. The methods ask the bus anew, so an answer holds for the moment of the call and a
 * reference may outlive its object. Failed calls come back as empty or absent values, not as
 * errors.
 */
#include "AccessibleTree.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QThread>

#include <atomic>
#include <limits>
#include <vector>

// Lets QVariant and QtDBus carry the type; it has to stand outside the namespace and before the
// type is registered.
Q_DECLARE_METATYPE(ferrick::e2e::AccessibleRef)

namespace ferrick::e2e {

// On the bus a reference is a structure of connection name and object path. The order must match
// the reading operator below, and both must match what the registry and the applications send.
QDBusArgument &operator<<(QDBusArgument &argument, const AccessibleRef &ref)
{
    argument.beginStructure();
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, AccessibleRef &ref)
{
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

namespace {

// Holds for one call, not for a search: a search makes several calls per object, so a program that
// hangs can hold it far longer.
constexpr int callTimeoutMs = 5000;
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

/// A connection name of its own per tree: QtDBus shares named connections, and
/// a previous case's bus is gone.
QString uniqueConnectionName()
{
    static std::atomic<int> next{0};
    return QStringLiteral("e2e-accessible-tree-%1").arg(next++);
}

} // namespace

AccessibleTree::AccessibleTree(const QString &address, pid_t pid)
    : m_connection(QString())
    , m_connectionName(uniqueConnectionName())
    , m_pid(pid)
{
    // Both registrations must come before the first children() call: without them QtDBus cannot
    // turn the reply's array of structures into a list.
    qDBusRegisterMetaType<AccessibleRef>();
    qDBusRegisterMetaType<QList<AccessibleRef>>();
    m_connection = QDBusConnection::connectToBus(address, m_connectionName);
}

AccessibleTree::~AccessibleTree()
{
    // The member lets go of the connection first, since QtDBus closes it only when no
    // QDBusConnection object refers to it any more.
    m_connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
}

// An empty list means either no children or a call that failed; callers cannot tell which.
QList<AccessibleRef> AccessibleTree::children(const AccessibleRef &ref)
{
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path.path(), accessibleInterface,
                                                       QStringLiteral("GetChildren"));
    const QDBusReply<QList<AccessibleRef>> reply = m_connection.call(call, QDBus::Block, callTimeoutMs);
    return reply.isValid() ? reply.value() : QList<AccessibleRef>{};
}

// Properties.Get wraps its answer in a variant, hence the two steps to reach the value. A failed
// call gives a null string.
QString AccessibleTree::property(const AccessibleRef &ref, const QString &which)
{
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path.path(), propertiesInterface,
                                                       QStringLiteral("Get"));
    call << accessibleInterface << which;
    const QDBusReply<QDBusVariant> reply = m_connection.call(call, QDBus::Block, callTimeoutMs);
    return reply.isValid() ? reply.value().variant().toString() : QString();
}

QList<AccessibleRef> AccessibleTree::applications()
{
    QList<AccessibleRef> found;
    for (const AccessibleRef &app : children({QStringLiteral("org.a11y.atspi.Registry"),
                                              QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))})) {
        // A pid of 0 takes every application on the bus. Otherwise the bus itself is asked which
        // process owns the connection, and an application whose owner cannot be told is left out.
        if (m_pid != 0) {
            const QDBusReply<uint> owner = m_connection.interface()->servicePid(app.service);
            if (!owner.isValid() || pid_t(owner.value()) != m_pid)
                continue;
        }
        found.append(app);
    }
    return found;
}

// Searches breadth first: pending serves as the queue, read by index while children are added at
// its end, so matches nearer the start come first. Iterators would not survive the growth.
QList<AccessibleRef> AccessibleTree::search(std::vector<AccessibleRef> pending, const QString &prefix,
                                            const Filter &also, QString *foundName, int limit)
{
    QList<AccessibleRef> found;
    // The cap of 5000 visited objects ends the search even if the tree changes under it or leads
    // back to itself; matches beyond it are not found.
    for (std::size_t i = 0; i < pending.size() && i < 5000 && found.size() < limit; ++i) {
        // A copy, as push_back below may move the vector's elements.
        const AccessibleRef ref = pending[i];
        const QString n = name(ref);
        // The prefix is tested first because the filter may make further calls. An empty prefix
        // matches any name.
        if (n.startsWith(prefix) && (!also || also(ref))) {
            if (foundName && found.isEmpty())
                *foundName = n;
            found.append(ref);
        }
        // Children of a match are queued too, so matches nested in one another are all found while
        // the limit allows.
        for (const AccessibleRef &child : children(ref))
            pending.push_back(child);
    }
    return found;
}

// Takes each application's direct children as its windows, without a look at their role.
QList<AccessibleRef> AccessibleTree::windows()
{
    QList<AccessibleRef> found;
    for (const AccessibleRef &app : applications())
        found.append(children(app));
    return found;
}

// A limit of 1 stops the search at the match nearest the application level, and foundName is
// written only when there is one.
std::optional<AccessibleRef> AccessibleTree::find(const QString &prefix, const Filter &also, QString *foundName)
{
    const QList<AccessibleRef> apps = applications();
    const QList<AccessibleRef> found = search({apps.begin(), apps.end()}, prefix, also, foundName, 1);
    return found.isEmpty() ? std::nullopt : std::optional(found.first());
}

QList<AccessibleRef> AccessibleTree::findAll(const QString &prefix, const Filter &also)
{
    const QList<AccessibleRef> apps = applications();
    return search({apps.begin(), apps.end()}, prefix, also, nullptr, std::numeric_limits<int>::max());
}

// Searches at least once, even with a timeout of 0. Time is looked at only after a search without
// a match, so the wait can overrun by the length of one search.
std::optional<AccessibleRef> AccessibleTree::waitFor(const QString &prefix, std::chrono::milliseconds timeout,
                                                     const Filter &also, QString *foundName)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto found = find(prefix, also, foundName))
            return found;
        if (std::chrono::steady_clock::now() >= until)
            return std::nullopt;
        QThread::msleep(200);
    }
}

// The prefix only narrows the search; the filter asks for the whole name. For "Save" an object
// named "Save as" passes the first test and fails the second.
std::optional<AccessibleRef> AccessibleTree::waitForNamed(const QString &name, std::chrono::milliseconds timeout,
                                                          const Filter &also)
{
    return waitFor(name, timeout, [&](const AccessibleRef &ref) { return this->name(ref) == name && (!also || also(ref)); });
}

// The empty prefix lets unnamed fields through, so the two states alone decide.
std::optional<AccessibleRef> AccessibleTree::waitForFocusedField(std::chrono::milliseconds timeout)
{
    return waitFor(QString(), timeout, [this](const AccessibleRef &ref) {
        return hasState(ref, focusedState) && hasState(ref, editableState);
    });
}

// The root is searched as well, so it is returned itself if it bears the name.
std::optional<AccessibleRef> AccessibleTree::findBelow(const AccessibleRef &root, const QString &name)
{
    const QList<AccessibleRef> found =
        search({root}, name, [&](const AccessibleRef &ref) { return this->name(ref) == name; }, nullptr, 1);
    return found.isEmpty() ? std::nullopt : std::optional(found.first());
}

QString AccessibleTree::roleName(const AccessibleRef &ref)
{
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path.path(), accessibleInterface,
                                                       QStringLiteral("GetRoleName"));
    const QDBusReply<QString> reply = m_connection.call(call, QDBus::Block, callTimeoutMs);
    return reply.isValid() ? reply.value() : QString();
}

// Asks for the count first and then for each name by index. A name that cannot be read stays in
// the list as an empty string, so positions keep matching the indices DoAction takes.
QStringList AccessibleTree::actionNames(const AccessibleRef &ref)
{
    const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");
    QDBusMessage count = QDBusMessage::createMethodCall(ref.service, ref.path.path(), propertiesInterface,
                                                        QStringLiteral("Get"));
    count << actionInterface << QStringLiteral("NActions");
    const QDBusReply<QDBusVariant> n = m_connection.call(count, QDBus::Block, callTimeoutMs);
    QStringList names;
    for (int i = 0; n.isValid() && i < n.value().variant().toInt(); ++i) {
        QDBusMessage getName = QDBusMessage::createMethodCall(ref.service, ref.path.path(), actionInterface,
                                                              QStringLiteral("GetName"));
        getName << i;
        const QDBusReply<QString> name = m_connection.call(getName, QDBus::Block, callTimeoutMs);
        names.append(name.isValid() ? name.value() : QString());
    }
    return names;
}

// Actions are run by index, so the name is looked up anew on each call; the first exact match is
// run and no later one is tried. Without a match, or without a readable count, the result is
// false.
bool AccessibleTree::doAction(const AccessibleRef &ref, const QString &actionName)
{
    const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");
    QDBusMessage count = QDBusMessage::createMethodCall(ref.service, ref.path.path(), propertiesInterface,
                                                        QStringLiteral("Get"));
    count << actionInterface << QStringLiteral("NActions");
    const QDBusReply<QDBusVariant> n = m_connection.call(count, QDBus::Block, callTimeoutMs);
    for (int i = 0; n.isValid() && i < n.value().variant().toInt(); ++i) {
        QDBusMessage getName = QDBusMessage::createMethodCall(ref.service, ref.path.path(), actionInterface,
                                                              QStringLiteral("GetName"));
        getName << i;
        const QDBusReply<QString> actionNameReply = m_connection.call(getName, QDBus::Block, callTimeoutMs);
        if (!actionNameReply.isValid() || actionNameReply.value() != actionName)
            continue;
        QDBusMessage run = QDBusMessage::createMethodCall(ref.service, ref.path.path(), actionInterface,
                                                          QStringLiteral("DoAction"));
        run << i;
        const QDBusReply<bool> done = m_connection.call(run, QDBus::Block, callTimeoutMs);
        return done.isValid();
    }
    return false;
}

// The states come as a bit set in 32-bit words: state 37 is bit 5 of word 1. A failed call, a
// negative state or one beyond the words sent reads as not set.
bool AccessibleTree::hasState(const AccessibleRef &ref, int state)
{
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path.path(), accessibleInterface,
                                                       QStringLiteral("GetState"));
    const QDBusReply<QList<uint>> reply = m_connection.call(call, QDBus::Block, callTimeoutMs);
    if (!reply.isValid() || state < 0 || state / 32 >= reply.value().size())
        return false;
    return (reply.value().at(state / 32) >> (state % 32)) & 1u;
}

// Joins the first two words so that state n is bit n of the mask. Unlike hasState(), it tells a
// failed call (nullopt) from an object with no states (0).
std::optional<quint64> AccessibleTree::states(const AccessibleRef &ref)
{
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path.path(), accessibleInterface,
                                                       QStringLiteral("GetState"));
    const QDBusReply<QList<uint>> reply = m_connection.call(call, QDBus::Block, callTimeoutMs);
    if (!reply.isValid())
        return std::nullopt;
    quint64 mask = 0;
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    for (int word = 0; word < 2 && word < reply.value().size(); ++word)
        mask |= quint64(reply.value().at(word)) << (32 * word);
    return mask;
}

// An empty text and an object that gives none differ here: the first is an empty string, the
// second nullopt.
std::optional<QString> AccessibleTree::text(const AccessibleRef &ref)
{
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path.path(),
                                                       QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"));
    call << 0 << -1; // from the start to the end
    const QDBusReply<QString> reply = m_connection.call(call, QDBus::Block, callTimeoutMs);
    return reply.isValid() ? std::optional<QString>(reply.value()) : std::nullopt;
}

std::optional<QRect> AccessibleTree::extents(const AccessibleRef &ref)
{
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path.path(),
                                                       QStringLiteral("org.a11y.atspi.Component"),
                                                       QStringLiteral("GetExtents"));
    // Must be sent unsigned: a plain 0 would go out as a signed integer and not fit the method's
    // signature.
    call << uint(0); // screen coordinates
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // The rectangle arrives as a structure with no registered type, so its four numbers are taken
    // out by hand, in the order they are sent.
    const QDBusArgument box = reply.arguments().first().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

} // namespace ferrick::e2e
