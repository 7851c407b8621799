/*
 * Finds the media players that are playing on the session bus, and queries or controls one of them
 * later. playingPlayers() lists the bus names, asks each MPRIS name for its PlaybackStatus and
 * reports the playing ones together with the unique name of their connection. The other calls
 * address that unique name, so they reach the same connection and not another player that has
 * since taken the well-known name. Requests go through callAsync(), whose watchers belong to
 * m_context.
 */
#include "Platform/dbus/MprisMediaPlayers.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <memory>

namespace ferrick::platform {

namespace {

constexpr int callTimeoutMs = 500;
const QString mprisPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");

/// Calls `handle` with the reply, or with an error message after the timeout;
/// nothing once `context` is gone.
void callAsync(QDBusConnection &bus, const QDBusMessage &message, QObject &context,
               std::function<void(const QDBusMessage &)> handle)
{
    // The context is both parent and receiver: destroying it deletes the watcher and drops the
    // handler, which is why handlers may capture the MprisMediaPlayers object.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, callTimeoutMs), &context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context,
                     [watcher, handle = std::move(handle)] {
                         // deleteLater() takes effect back in the event loop, so the watcher can
                         // still be read on the next line.
                         watcher->deleteLater();
                         handle(watcher->reply());
                     });
}

QDBusMessage statusRequest(const QString &service)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, mprisPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message.setArguments({playerInterface, QStringLiteral("PlaybackStatus")});
    return message;
}

// Empty when the call failed or timed out, false for a status such as "Paused", true for
// "Playing". Properties.Get wraps its result in a D-Bus variant, which is unwrapped before the
// comparison.
std::optional<bool> playingFrom(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    const QString status =
        value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant().toString() : value.toString();
    return status == QStringLiteral("Playing");
}

} // namespace

MprisMediaPlayers::MprisMediaPlayers(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

MprisMediaPlayers::~MprisMediaPlayers() = default;

void MprisMediaPlayers::playingPlayers(std::function<void(std::vector<MediaPlayerIdentity>)> done)
{
    struct Gathering {
        std::function<void(std::vector<MediaPlayerIdentity>)> done;
        std::vector<MediaPlayerIdentity> playing;
        int outstanding = 0;
        void finishIfDone()
        {
            // `done` is emptied before it is called, so it runs at most once, and later handlers
            // see the empty function and return.
            if (outstanding == 0 && done)
                std::exchange(done, {})(std::move(playing));
        }
    };
    auto gathering = std::make_shared<Gathering>();
    gathering->done = std::move(done);
    // Every call ends by its own deadline, which the bus connection's thread
    // keeps: a player that hangs is left out after 0.5 s, and the round ends
    // within two deadlines. A timer of our own here would also count the time
    // the main thread was busy (starting the microphone, say) and could
    // drop players that had answered in time.
    const QDBusMessage list = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    callAsync(m_bus, list, m_context, [this, gathering](const QDBusMessage &reply) {
        if (!gathering->done)
            return;
        // A failed ListNames gives an empty list, so the caller still gets an answer: no players.
        const QStringList names =
            reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                ? reply.arguments().constFirst().toStringList()
                : QStringList{};
        for (const QString &name : names) {
            if (!name.startsWith(mprisPrefix))
                continue;
            // Counted up for every player in this loop before any status handler runs, since those
            // come through the event loop. With three players the count goes to 3 and the last
            // answer, error or timeout brings it to 0.
            ++gathering->outstanding;
            callAsync(m_bus, statusRequest(name), m_context, [gathering, name](const QDBusMessage &status) {
                if (!gathering->done)
                    return;
                // The reply's sender is the unique name of the player's connection.
                if (playingFrom(status).value_or(false) && !status.service().isEmpty())
                    gathering->playing.push_back({name, status.service()});
                --gathering->outstanding;
                gathering->finishIfDone();
            });
        }
        // Reports at once when no name matched; otherwise calls are outstanding and this does
        // nothing.
        gathering->finishIfDone();
    });
}

// The result is empty, not false, when the player's connection is gone or does not answer in time,
// so the caller can tell "unknown" from "not playing".
void MprisMediaPlayers::isPlaying(const MediaPlayerIdentity &player, std::function<void(std::optional<bool>)> done)
{
    callAsync(m_bus, statusRequest(player.owner), m_context,
              [done = std::move(done)](const QDBusMessage &reply) { done(playingFrom(reply)); });
}

void MprisMediaPlayers::pause(const MediaPlayerIdentity &player)
{
    send(player, QStringLiteral("Pause"));
}

void MprisMediaPlayers::play(const MediaPlayerIdentity &player)
{
    send(player, QStringLiteral("Play"));
}

void MprisMediaPlayers::send(const MediaPlayerIdentity &player, const QString &method)
{
    // Without an owner there is no connection to address.
    if (player.owner.isEmpty())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(player.owner, mprisPath, playerInterface, method);
    message.setAutoStartService(false);
    // The answer is ignored: a failed pause or play is not reported to the caller.
    callAsync(m_bus, message, m_context, [](const QDBusMessage &) {});
}

} // namespace ferrick::platform
