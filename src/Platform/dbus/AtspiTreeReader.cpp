/*
 * Turns each question about an accessible object into one asynchronous D-Bus call and passes the
 * decoded answer to the caller's function. Both reads follow the same path: build the call, attach
 * a watcher owned by the reader, check the reply's shape, then decode it. Failures are not
 * reported separately: they arrive as an empty list or as no state.
 */
#include "Platform/dbus/AtspiTreeReader.h"

#include "Platform/dbus/AtspiStateSet.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>

#include <cmath>

namespace ferrick::platform {

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
// A child reference that names no object.
const QString nullPath = QStringLiteral("/org/a11y/atspi/null");

// Rounds to whole milliseconds with a floor of 1: 0.25 s gives 250, while 0.0002 s would round to
// 0 and gives 1. The floor also keeps out negative values, as -1 asks QtDBus for its default
// timeout.
int timeoutMs(double seconds)
{
    return std::max(1, int(std::lround(seconds * 1000)));
}

QDBusMessage accessibleCall(const AccessibleObjectRef &object, const QString &method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, accessibleInterface, method);
    // The registry may still be starting on a fresh bus; an application is
    // never started by being asked.
    message.setAutoStartService(!object.service.startsWith(u':'));
    return message;
}

// QtDBus leaves arrays and structures undecoded in a QDBusArgument. An error, a timeout, an empty
// reply or a plain value gives none.
std::optional<QDBusArgument> firstStructuredArgument(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
        || !reply.arguments().constFirst().canConvert<QDBusArgument>())
        return std::nullopt;
    return reply.arguments().constFirst().value<QDBusArgument>();
}

std::vector<AccessibleObjectRef> childrenIn(const QDBusMessage &reply)
{
    const std::optional<QDBusArgument> list = firstStructuredArgument(reply);
    // Checked before reading, because the extraction below relies on exactly this layout. The
    // caller sees the same empty list for a wrong reply as for an object without children.
    if (!list || list->currentSignature() != QStringLiteral("a(so)"))
        return {};
    std::vector<AccessibleObjectRef> children;
    list->beginArray();
    while (!list->atEnd()) {
        QString service;
        QDBusObjectPath path;
        list->beginStructure();
        *list >> service >> path;
        list->endStructure();
        // References to nothing are skipped, so the result can be shorter than the list sent and
        // positions in it need not match the object's child indexes.
        if (!service.isEmpty() && path.path() != nullPath)
            children.push_back({service, path.path()});
    }
    list->endArray();
    return children;
}

} // namespace

AtspiTreeReader::AtspiTreeReader(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

AtspiTreeReader::~AtspiTreeReader() = default;

AccessibleObjectRef AtspiTreeReader::desktop()
{
    return {QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
}

void AtspiTreeReader::readChildren(const AccessibleObjectRef &object, double timeoutSeconds,
                                   std::function<void(std::vector<AccessibleObjectRef>)> done)
{
    // The watcher is a child of the reader: destroying the reader destroys it too, and `done` is
    // then never called.
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(accessibleCall(object, QStringLiteral("GetChildren")), timeoutMs(timeoutSeconds)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
        // Deletion is deferred because this runs inside the watcher's own signal, and its reply is
        // still read on the next line.
        watcher->deleteLater();
        done(childrenIn(watcher->reply()));
    });
}

void AtspiTreeReader::readState(const AccessibleObjectRef &object, double timeoutSeconds,
                                std::function<void(std::optional<quint64>)> done)
{
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(accessibleCall(object, QStringLiteral("GetState")), timeoutMs(timeoutSeconds)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        const std::optional<QDBusArgument> bits = firstStructuredArgument(watcher->reply());
        // None covers both a failed call and a reply whose signature is not a state set.
        done(bits ? atspiStateBits(*bits) : std::nullopt);
    });
}

} // namespace ferrick::platform
