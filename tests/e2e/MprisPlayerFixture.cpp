// A media player on the desktop's session bus for the media and dictation
// cases: org.mpris.MediaPlayer2.<name> (default "ondrelfixture", or "--name
// <name>"), playing from the start (or "--paused", "--stopped").
//
// What it plays: "--title T" (repeatable: Next and Previous move through
// them), "--artist A" (repeatable), "--album X", "--length <s>" (default 200),
// "--position <s>", "--art-url U", "--desktop-entry D", "--identity I",
// "--no-trackid" (Seek instead of SetPosition), "--min-rate R" / "--max-rate R"
// (default 0.5 and 2), "--error" (reading its properties fails: the player
// answers with an error).
//
// It answers PlaybackStatus, Metadata, Position, Rate and the rest of the
// player's properties, Play, Pause, PlayPause, Next, Previous, Seek,
// SetPosition, Raise and setting Rate, and reports each change with
// PropertiesChanged (Seeked for a move). Prints "call <method> [arguments]"
// for every call, "set Rate <r>", "status <PlaybackStatus>" at start and after
// every change, and "ready" once its name is on the bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>

#include <cstdio>

namespace {

const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");

// Flushed line by line, because output to a pipe is otherwise held back until a buffer fills, and
// a case waiting for "ready" or a "call" line would not see it in time.
void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Seconds with millisecond resolution; the player uses only the difference between two readings.
double now()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The values that hold when a flag is not given. Length and position are in seconds here, while
// MPRIS counts in microseconds, hence the factor 1e6 wherever Player uses them.
struct Options {
    QString status = QStringLiteral("Playing");
    QStringList titles;
    QStringList artists;
    QString album;
    double length = 200;
    double position = 0;
    QString artUrl;
    QString desktopEntry;
    QString identity = QStringLiteral("Ondrel Fixture Player");
    bool trackId = true;
    double minRate = 0.5;
    double maxRate = 2;
    bool error = false;
};

// Answers the bus calls by hand from a few fields. No timer moves the playback on: the position is
// worked out when asked for, from a known position (m_base), the moment it held (m_since), the
// rate and the status. Whatever changes the status or the rate must therefore call rebase() first,
// and whatever moves the position must set both fields.
class Player final : public QDBusVirtualObject
{
public:
    explicit Player(Options options)
        : m_options(std::move(options))
        , m_status(m_options.status)
        , m_base(m_options.position * 1e6)
        , m_since(now())
    {
        report();
    }

    // Introspection describes none of the interfaces, so a client has to know the MPRIS names
    // beforehand.
    QString introspect(const QString &) const override { return {}; }

    // Returns true once an answer has been sent; false leaves the call to QtDBus, which answers it
    // with an error.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Kept so that replies and later signals leave on the connection the call came in on.
        m_bus = connection;
        const QString interface = message.interface();
        const QString member = message.member();
        const QVariantList args = message.arguments();
        if (interface == propertiesInterface) {
            const QString target = args.value(0).toString();
            // Reads and writes of the player interface fail alike, while the root interface still
            // answers: the player can be identified but not queried.
            if (m_options.error && target == playerInterface) {
                reply(message, message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                        QStringLiteral("the fixture refuses to answer")));
                return true;
            }
            const QVariantMap all = target == rootInterface ? root() : player();
            if (member == QLatin1String("GetAll")) {
                reply(message, message.createReply(QVariant::fromValue(all)));
            } else if (member == QLatin1String("Get")) {
                // Get returns a single variant, so the value needs the QDBusVariant wrapper; in
                // GetAll the map already carries its values as variants.
                reply(message, message.createReply(QVariant::fromValue(QDBusVariant(all.value(args.value(1).toString())))));
            } else if (member == QLatin1String("Set") && args.value(1).toString() == QLatin1String("Rate")) {
                const double rate = args.value(2).value<QDBusVariant>().variant().toDouble();
                // Must come before the new rate is stored, or the time already played would be
                // counted at the new rate: 10 s played at rate 1 would turn into 20 s on a change
                // to 2.
                rebase();
                m_rate = rate;
                say(QStringLiteral("set Rate %1").arg(rate));
                reply(message, message.createReply());
                changed({{QStringLiteral("Rate"), rate}});
            } else {
                reply(message, message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                        QStringLiteral("not here")));
            }
            return true;
        }
        if (interface == rootInterface && member == QLatin1String("Raise")) {
            say(QStringLiteral("call Raise"));
            reply(message, message.createReply());
            return true;
        }
        // D-Bus lets a caller leave out the interface, so a call without one is tried as a player
        // method.
        if (interface != playerInterface && !interface.isEmpty())
            return false;
        if (member == QLatin1String("Play"))
            setStatus(member, QStringLiteral("Playing"));
        else if (member == QLatin1String("Pause"))
            setStatus(member, QStringLiteral("Paused"));
        else if (member == QLatin1String("PlayPause"))
            setStatus(member, m_status == QLatin1String("Playing") ? QStringLiteral("Paused") : QStringLiteral("Playing"));
        else if (member == QLatin1String("Next") || member == QLatin1String("Previous"))
            skip(member, member == QLatin1String("Next") ? 1 : -1);
        else if (member == QLatin1String("SetPosition")) {
            // A request for a track that is no longer current is answered but moves nothing, as
            // MPRIS asks: after Next from the first title, "/org/ondrel/track/1" no longer equals
            // the current "/org/ondrel/track/2".
            const QString track = args.value(0).value<QDBusObjectPath>().path();
            const qint64 target = args.value(1).toLongLong();
            say(QStringLiteral("call SetPosition %1 %2").arg(track).arg(target));
            if (track == trackId())
                moveTo(static_cast<double>(target));
        } else if (member == QLatin1String("Seek")) {
            // The offset is relative and in microseconds, so a negative one goes back; moveTo
            // keeps the result inside the track.
            const qint64 offset = args.value(0).toLongLong();
            say(QStringLiteral("call Seek %1").arg(offset));
            moveTo(position() + static_cast<double>(offset));
        } else {
            return false;
        }
        // The methods above have sent their signals by now, so the change is sent out ahead of the
        // reply to the call that caused it.
        reply(message, message.createReply());
        return true;
    }

private:
    // The answer was created from the call and already carries its destination and serial number,
    // so the call itself is not needed.
    void reply(const QDBusMessage &, const QDBusMessage &answer) { m_bus.send(answer); }

    // An empty string when no titles were given.
    QString title() const { return m_options.titles.value(m_track); }
    // Numbered from 1, while m_track counts from 0.
    QString trackId() const { return QStringLiteral("/org/ondrel/track/%1").arg(m_track + 1); }
    // In microseconds. From a base of 30 s, 4 s of playing at rate 1.5 give 30,000,000 + 6,000,000
    // = 36,000,000. When not playing, no time is added. The end of the track is the upper limit:
    // the position stays there and the next title does not start by itself.
    double position() const
    {
        const double elapsed = m_status == QLatin1String("Playing") ? (now() - m_since) * m_rate * 1e6 : 0;
        return std::min(m_base + elapsed, m_options.length * 1e6);
    }
    // The position has to be read before m_since is renewed, because position() measures from
    // m_since; the other way round the time played so far would be lost.
    void rebase()
    {
        m_base = position();
        m_since = now();
    }

    QVariantMap metadata() const
    {
        QVariantMap metadata;
        // Without titles the metadata is empty, as for a player that has nothing loaded, whatever
        // artist or album was given.
        if (m_options.titles.isEmpty())
            return metadata;
        metadata.insert(QStringLiteral("xesam:title"), title());
        metadata.insert(QStringLiteral("xesam:artist"), m_options.artists);
        metadata.insert(QStringLiteral("xesam:album"), m_options.album);
        metadata.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(m_options.length * 1e6));
        if (m_options.trackId)
            metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId())));
        if (!m_options.artUrl.isEmpty())
            metadata.insert(QStringLiteral("mpris:artUrl"), m_options.artUrl);
        return metadata;
    }
    // Built anew for each request, so that Position is the one of that moment. The whole
    // microseconds are sent as 64-bit integers, the type MPRIS gives them.
    QVariantMap player() const
    {
        return {{QStringLiteral("PlaybackStatus"), m_status},
                {QStringLiteral("Metadata"), metadata()},
                {QStringLiteral("Position"), static_cast<qlonglong>(position())},
                {QStringLiteral("Rate"), m_rate},
                {QStringLiteral("MinimumRate"), m_options.minRate},
                {QStringLiteral("MaximumRate"), m_options.maxRate},
                {QStringLiteral("CanGoNext"), true},
                {QStringLiteral("CanGoPrevious"), true},
                {QStringLiteral("CanPlay"), true},
                {QStringLiteral("CanPause"), true},
                {QStringLiteral("CanSeek"), true},
                {QStringLiteral("CanControl"), true}};
    }
    QVariantMap root() const
    {
        QVariantMap root{{QStringLiteral("Identity"), m_options.identity}, {QStringLiteral("CanRaise"), true}};
        if (!m_options.desktopEntry.isEmpty())
            root.insert(QStringLiteral("DesktopEntry"), m_options.desktopEntry);
        return root;
    }

    void setStatus(const QString &method, const QString &status)
    {
        say(QStringLiteral("call ") + method);
        // The old status must still hold here. If "Paused" were set first, position() would add no
        // elapsed time and a pause would throw back the playback; if "Playing" were set first, the
        // time spent paused would count as played.
        rebase();
        m_status = status;
        report();
        // Sent even when the status was already the same, so each such call gives one signal.
        changed({{QStringLiteral("PlaybackStatus"), m_status}});
    }
    void skip(const QString &method, int step)
    {
        say(QStringLiteral("call ") + method);
        // Wraps round at both ends. With three titles, Previous from the first gives (0 - 1 + 3) %
        // 3 = 2 and Next from the last gives (2 + 1 + 3) % 3 = 0. The size is added because % of a
        // negative number is negative in C++. Without titles the remainder would divide by zero,
        // hence the check.
        if (!m_options.titles.isEmpty())
            m_track = (m_track + step + m_options.titles.size()) % m_options.titles.size();
        // The new title starts at zero, so the old position is dropped and not rebased; the status
        // stays as it was.
        m_base = 0;
        m_since = now();
        changed({{QStringLiteral("Metadata"), metadata()}});
    }
    // Takes an absolute position in microseconds and keeps it between zero and the track's length.
    // The Seeked signal carries the limited value: with a length of 200 s, a move to 250 s reports
    // 200,000,000.
    void moveTo(double micro)
    {
        m_base = std::clamp(micro, 0.0, m_options.length * 1e6);
        m_since = now();
        QDBusMessage seeked = QDBusMessage::createSignal(objectPath, playerInterface, QStringLiteral("Seeked"));
        seeked << static_cast<qlonglong>(m_base);
        m_bus.send(seeked);
    }
    // The signal names the interface whose properties changed, then the new values, then
    // properties that are invalid without a value; that last list is empty because the values are
    // sent along.
    void changed(const QVariantMap &properties)
    {
        QDBusMessage signal = QDBusMessage::createSignal(objectPath, propertiesInterface,
                                                         QStringLiteral("PropertiesChanged"));
        signal << playerInterface << properties << QStringList();
        m_bus.send(signal);
    }
    void report() const { say(QStringLiteral("status ") + m_status); }

    // Must stay declared before m_status and m_base, which the constructor fills from it: members
    // are initialised in the order of their declaration.
    Options m_options;
    QString m_status;
    qsizetype m_track = 0;
    double m_rate = 1;
    double m_base;  // µs at m_since
    double m_since; // seconds since 1970
    QDBusConnection m_bus = QDBusConnection::sessionBus();
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    Options options;
    QString name = QStringLiteral("ondrelfixture");
    for (qsizetype at = 1; at < arguments.size(); ++at) {
        const QString &argument = arguments.at(at);
        // Read before takes() moves the index on. At the end of the list it is empty, but takes()
        // then refuses the flag, so its default stays.
        const QString value = arguments.value(at + 1);
        // Matches a flag that needs a value and, on success, steps over that value so the loop
        // doesn't read it as a flag. It must be asked once per flag, in the chain below, since a
        // match changes the index.
        auto takes = [&](const char *flag) {
            if (argument != QLatin1String(flag) || at + 1 >= arguments.size())
                return false;
            ++at;
            return true;
        };
        if (argument == QLatin1String("--stopped"))
            options.status = QStringLiteral("Stopped");
        else if (argument == QLatin1String("--paused"))
            options.status = QStringLiteral("Paused");
        else if (argument == QLatin1String("--no-trackid"))
            options.trackId = false;
        else if (argument == QLatin1String("--error"))
            options.error = true;
        else if (takes("--name"))
            name = value;
        else if (takes("--title"))
            options.titles.append(value);
        else if (takes("--artist"))
            options.artists.append(value);
        else if (takes("--album"))
            options.album = value;
        else if (takes("--length"))
            options.length = value.toDouble();
        else if (takes("--position"))
            options.position = value.toDouble();
        else if (takes("--art-url"))
            options.artUrl = value;
        else if (takes("--desktop-entry"))
            options.desktopEntry = value;
        else if (takes("--identity"))
            options.identity = value;
        else if (takes("--min-rate"))
            options.minRate = value.toDouble();
        else if (takes("--max-rate"))
            options.maxRate = value.toDouble();
    }
    // Its constructor prints the first "status" line, which therefore comes before "ready".
    Player player(options);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name, so a client that reacts to the name appearing
    // finds the player already there. If either step fails, for instance because another process
    // holds the name, the program ends with 1 and never prints "ready".
    if (!bus.registerVirtualObject(objectPath, &player, QDBusConnection::SingleNode)
        || !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + name)) {
        std::fprintf(stderr, "cannot register on the session bus\n");
        return 1;
    }
    say(QStringLiteral("ready"));
    // Nothing in the player ends this loop, so whoever started the fixture has to stop it.
    return QCoreApplication::exec();
}
