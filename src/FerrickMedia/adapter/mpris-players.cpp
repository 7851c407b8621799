// Ondrel's now-playing helper, the verbs after the door (`mpris-adapter`
// answers the one-shot read itself and hands the others to this program). It
// speaks to the session bus's MPRIS players (org.mpris.MediaPlayer2.*) and
// always acts on the one player Ondrel shows: Playing before Paused before the
// rest, then the lowest bus name; a player without a title is none.
//
//   mpris-adapter stream --no-diff   one JSON line at start and on every change
//   mpris-adapter send 0|1|2|4|5     Play, Pause, PlayPause, Next, Previous
//   mpris-adapter seek <µs>          SetPosition (or Seek by the difference)
//   mpris-adapter speed <rate>       Rate, within MinimumRate … MaximumRate
//   mpris-adapter raise              Raise (brings the player's window forward)
//
// Failures exit non-zero with a readable first line on standard error. Every
// bus call gets 1 s; a player that does not answer in time is left out.
#include "FerrickMedia/adapter/CurrentArt.h"
#include "FerrickMedia/adapter/MprisPlayerChoice.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>

using namespace ferrick::media::adapter;

namespace {

// Acts on the desktop's media players over the session bus, either once per run or as a continuous
// feed. Nothing about a player is kept between operations: currentPlayer lists the bus names,
// readPlayer turns each into a PlayerState, and choosePlayer picks the one to use. A command
// checks its argument first, then takes that snapshot and makes one blocking call to the chosen
// player. The stream instead keeps a Streamer alive in the Qt event loop, where bus signals only
// arm a timer and the timer reads everything afresh. Artwork is fetched on the stream's path
// alone, through fetchArt.
const QString prefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int callTimeoutMs = 1000;
// 2,097,152 bytes, the limit for files and downloads alike. Art of exactly this size still passes;
// one byte more is refused.
constexpr qsizetype artCap = 2 * 1024 * 1024;

// Hands back the status, so a caller can report and leave in one `return fail(…)`. Status 2 marks
// arguments that make no sense, 1 a request that was understood but could not be carried out.
int fail(const QString &reason, int status = 1)
{
    std::fprintf(stderr, "%s\n", qPrintable(reason));
    return status;
}

// Seconds since 1970 with the milliseconds as the fraction: 1500 ms gives 1.5.
double now()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Takes off one D-Bus variant layer, if there is one, and returns other values unchanged. The
// exact type test keeps value<QDBusVariant>() away from values that are not wrapped.
QVariant unwrap(const QVariant &value)
{
    return value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()
               ? value.value<QDBusVariant>().variant()
               : value;
}

// QtDBus leaves a nested container such as Metadata undecoded as a QDBusArgument, which toMap()
// cannot read, hence the qdbus_cast. A missing property arrives as an invalid QVariant and ends up
// as an empty map.
QVariantMap mapOf(const QVariant &value)
{
    const QVariant inner = unwrap(value);
    if (inner.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(inner.value<QDBusArgument>());
    return inner.toMap();
}

// Accepts a still undecoded list, a decoded one, or a lone string, which becomes a list of one. A
// missing value gives an empty list.
QStringList stringsOf(const QVariant &value)
{
    const QVariant inner = unwrap(value);
    if (inner.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QStringList>(inner.value<QDBusArgument>());
    if (inner.typeId() == QMetaType::QString)
        return {inner.toString()};
    return inner.toStringList();
}

std::optional<double> numberOf(const QVariant &value)
{
    const QVariant inner = unwrap(value);
    bool ok = false;
    const double number = inner.toDouble(&ok);
    return ok && inner.isValid() ? std::optional<double>(number) : std::nullopt;
}

// None covers an error reply, a timeout and a reply without arguments; callers cannot tell these
// apart. An empty map, by contrast, means the service did answer.
std::optional<QVariantMap> getAll(QDBusConnection &bus, const QString &service, const QString &interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, propertiesInterface,
                                                       QStringLiteral("GetAll"));
    call << interface;
    // QDBus::Block waits without running the event loop, so Streamer::write cannot be entered a
    // second time while it is still reading players.
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return mapOf(reply.arguments().constFirst());
}

// Only the player interface decides whether there is a result. The root interface is asked second
// and adds just the desktop entry, so its failure leaves that one field unset and the player still
// counts. With both calls running into their limit's edge, one player can hold the caller for
// about 2 s.
std::optional<PlayerState> readPlayer(QDBusConnection &bus, const QString &service)
{
    const std::optional<QVariantMap> properties = getAll(bus, service, playerInterface);
    if (!properties)
        return std::nullopt; // silent: left out
    PlayerState player;
    player.busName = service;
    player.playbackStatus = unwrap(properties->value(QStringLiteral("PlaybackStatus"))).toString();
    const QVariantMap metadata = mapOf(properties->value(QStringLiteral("Metadata")));
    player.title = unwrap(metadata.value(QStringLiteral("xesam:title"))).toString();
    player.artists = stringsOf(metadata.value(QStringLiteral("xesam:artist")));
    player.album = unwrap(metadata.value(QStringLiteral("xesam:album"))).toString();
    player.lengthMicroseconds = numberOf(metadata.value(QStringLiteral("mpris:length")));
    // The track id is taken as an object path or as plain text. seek later chooses its method by
    // whether this field is empty.
    const QVariant trackId = unwrap(metadata.value(QStringLiteral("mpris:trackid")));
    player.trackId = trackId.userType() == qMetaTypeId<QDBusObjectPath>() ? trackId.value<QDBusObjectPath>().path()
                                                                          : trackId.toString();
    player.artUrl = unwrap(metadata.value(QStringLiteral("mpris:artUrl"))).toString();
    player.positionMicroseconds = numberOf(properties->value(QStringLiteral("Position")));
    player.rate = numberOf(properties->value(QStringLiteral("Rate")));
    player.minimumRate = numberOf(properties->value(QStringLiteral("MinimumRate")));
    player.maximumRate = numberOf(properties->value(QStringLiteral("MaximumRate")));
    if (const std::optional<QVariantMap> root = getAll(bus, service, rootInterface))
        player.desktopEntry = unwrap(root->value(QStringLiteral("DesktopEntry"))).toString();
    return player;
}

/// The players on the bus; false when the bus itself did not answer.
bool listPlayers(QDBusConnection &bus, QStringList &names)
{
    // Tested first because bus.interface() is dereferenced below, and a connection that never
    // opened has no such object.
    if (!bus.isConnected())
        return false;
    const QDBusReply<QStringList> reply = bus.interface()->registeredServiceNames();
    if (!reply.isValid())
        return false;
    for (const QString &name : reply.value())
        if (name.startsWith(prefix))
            names.append(name);
    return true;
}

// Players are read one after another, so waiting times add up: three silent players cost about 3 s
// before a choice is made. `loaded`, when given, tells an unreachable bus from one that simply has
// no players; the returned value is none in both cases.
std::optional<PlayerState> currentPlayer(QDBusConnection &bus, bool *loaded = nullptr)
{
    QStringList names;
    const bool reached = listPlayers(bus, names);
    if (loaded)
        *loaded = reached;
    std::vector<PlayerState> players;
    for (const QString &name : names)
        if (std::optional<PlayerState> player = readPlayer(bus, name))
            players.push_back(std::move(*player));
    return choosePlayer(std::move(players));
}

// Artwork is outside input: a file must be a regular file, a download must stay
// http(s) (also after redirects) and finish within 5 s; more than 2 MiB is no art.
std::optional<QByteArray> readArtFile(const QString &path)
{
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here, before the file
    // type can be checked. The checks then use the open descriptor rather than the path, so they
    // concern the same file that is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray bytes;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= artCap;
    // The size is counted again while reading, because a file can grow after fstat or report a
    // size smaller than its content. Reading stops at most one 64 KiB buffer past the cap, and the
    // result is then dropped.
    while (ok) {
        char buffer[65536];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and keeps the result; a negative count is a read error and
        // discards what was gathered so far.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        bytes.append(buffer, got);
        ok = bytes.size() <= artCap;
    }
    ::close(fd);
    // An empty file counts as no art.
    return ok && !bytes.isEmpty() ? std::optional<QByteArray>(bytes) : std::nullopt;
}

// Write callback for libcurl, which treats a return value other than the length offered as a
// failed transfer. With 2,097,000 bytes held and 16,384 arriving, the sum passes the cap, 0 is
// returned and downloadArt gives none.
size_t collect(char *data, size_t size, size_t count, void *target)
{
    auto *bytes = static_cast<QByteArray *>(target);
    const size_t length = size * count;
    if (bytes->size() + static_cast<qsizetype>(length) > artCap)
        return 0; // abort: too large
    bytes->append(data, static_cast<qsizetype>(length));
    return length;
}

/// libcurl, loaded the first time the stream downloads artwork. The other
/// verbs never need it, and linking it made every start (one per command)
/// load some thirty libraries it brings.
struct Curl {
    // The pointer types come from curl's header through decltype, which is not evaluated and so
    // creates no link dependency.
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;

    /// Null when the library or one of its functions is missing (said once on standard error).
    static const Curl *load()
    {
        // A function-local static is initialised once, so failure is remembered as well: later
        // calls return null without another attempt or message. The library handle stays open
        // because the stored pointers lead into it.
        static const std::optional<Curl> loaded = []() -> std::optional<Curl> {
            void *library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
            Curl curl;
            if (library) {
                curl.easyInit = reinterpret_cast<decltype(&curl_easy_init)>(::dlsym(library, "curl_easy_init"));
                curl.easySetopt = reinterpret_cast<decltype(&curl_easy_setopt)>(::dlsym(library, "curl_easy_setopt"));
                curl.easyPerform = reinterpret_cast<decltype(&curl_easy_perform)>(::dlsym(library, "curl_easy_perform"));
                curl.easyCleanup = reinterpret_cast<decltype(&curl_easy_cleanup)>(::dlsym(library, "curl_easy_cleanup"));
                // The global set-up has to succeed before the first easy handle is made. It is
                // needed only here, so it is not kept among the members.
                const auto globalInit = reinterpret_cast<decltype(&curl_global_init)>(::dlsym(library, "curl_global_init"));
                if (globalInit && curl.easyInit && curl.easySetopt && curl.easyPerform && curl.easyCleanup
                    && globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK)
                    return curl;
            }
            std::fprintf(stderr, "artwork from the network is off: libcurl could not be loaded (%s)\n",
                         library ? "a function is missing" : ::dlerror());
            return std::nullopt;
        }();
        return loaded ? &*loaded : nullptr;
    }
};

// Runs the whole transfer before returning, so the stream writes nothing meanwhile. Partial data
// is never handed on: the bytes count only when curl reports success.
std::optional<QByteArray> downloadArt(const QString &url)
{
    const Curl *library = Curl::load();
    CURL *curl = library ? library->easyInit() : nullptr;
    if (!curl)
        return std::nullopt;
    // A variadic function cannot convert its arguments, so each value must already have the type
    // the option expects; that is why the numbers carry an L and the size is cast to curl_off_t.
    const auto setopt = library->easySetopt;
    QByteArray bytes;
    const QByteArray address = url.toUtf8();
    setopt(curl, CURLOPT_URL, address.constData());
    setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    setopt(curl, CURLOPT_MAXREDIRS, 5L);
    setopt(curl, CURLOPT_TIMEOUT, 5L);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
    setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Refuses early when the server announces too large a size; collect catches responses that
    // announce none.
    setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(artCap));
    // Without this, the body of a 404 page would be returned as if it were the picture.
    setopt(curl, CURLOPT_FAILONERROR, 1L);
    setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    setopt(curl, CURLOPT_WRITEDATA, &bytes);
    const CURLcode result = library->easyPerform(curl);
    library->easyCleanup(curl);
    return result == CURLE_OK && !bytes.isEmpty() ? std::optional<QByteArray>(bytes) : std::nullopt;
}

std::optional<QByteArray> fetchArt(const QString &artUrl)
{
    const QUrl url(artUrl);
    if (url.isLocalFile())
        return readArtFile(url.toLocalFile());
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return downloadArt(artUrl);
    return std::nullopt;
}

/// The stream: a full line at start and after every change, coalesced.
class Streamer final : public QObject
{
    Q_OBJECT
public:
    explicit Streamer(QDBusConnection bus)
        : m_bus(std::move(bus))
        , m_watcher(QStringLiteral("org.mpris.MediaPlayer2*"), m_bus,
                    QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration
                        | QDBusServiceWatcher::WatchForOwnerChange)
    {
        // The signals are connected before the first write, so a change during that first read
        // still leads to another line.
        connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &Streamer::changed);
        // The empty service name accepts this signal from every sender on the path, so players
        // that appear later need no connection of their own. The slot leaves out the signal's
        // arguments, which QtDBus permits.
        m_bus.connect(QString(), objectPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                      SLOT(changed()));
        // MPRIS does not announce position changes through PropertiesChanged; a jump is told by
        // Seeked alone.
        m_bus.connect(QString(), objectPath, playerInterface, QStringLiteral("Seeked"), this, SLOT(changed()));
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &Streamer::write);
        write();
    }

public Q_SLOTS:
    // Restarting a pending zero-interval timer does not add a second shot, so three signals
    // handled in one go produce one line.
    void changed() { m_timer.start(); }

private:
    void write()
    {
        const std::optional<PlayerState> player = currentPlayer(m_bus);
        // Every line carries the current art without fetching it again.
        const std::optional<QByteArray> &art = m_art.artOf(player ? player->artUrl : QString());
        // The flush matters because stdout into a pipe is block-buffered, and a line could
        // otherwise sit unseen until the buffer fills.
        const QByteArray line = streamLine(player, art, now()) + '\n';
        if (std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout) != static_cast<size_t>(line.size())
            || std::fflush(stdout) != 0)
            QCoreApplication::exit(0); // the reader went away
    }

    // Must stay declared before m_watcher, whose initialiser uses it: members are initialised in
    // declaration order.
    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    QTimer m_timer;
    CurrentArt m_art{fetchArt};
};

// The QVariant types in `args` set the D-Bus signature, so callers must pass exactly the types the
// method takes. A reply of success says the player accepted the call; its return values are
// ignored.
int callPlayer(QDBusConnection &bus, const PlayerState &player, const QString &method, const QVariantList &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(player.busName, objectPath, playerInterface, method);
    call.setArguments(args);
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return fail(QStringLiteral("%1 failed on %2: %3")
                        .arg(method, player.busName, reply.errorMessage().isEmpty() ? reply.errorName()
                                                                                    : reply.errorMessage()));
    return 0;
}

int send(QDBusConnection &bus, const QString &argument)
{
    // Matched as text, so "3" and "04" are both refused. This happens before the bus is asked for
    // players.
    static const std::map<QString, QString> methods{
        {QStringLiteral("0"), QStringLiteral("Play")},      {QStringLiteral("1"), QStringLiteral("Pause")},
        {QStringLiteral("2"), QStringLiteral("PlayPause")}, {QStringLiteral("4"), QStringLiteral("Next")},
        {QStringLiteral("5"), QStringLiteral("Previous")},
    };
    const auto method = methods.find(argument);
    if (method == methods.end())
        return fail(QStringLiteral("unknown command %1 (expected 0, 1, 2, 4 or 5)").arg(argument), 2);
    const std::optional<PlayerState> player = currentPlayer(bus);
    if (!player)
        return fail(QStringLiteral("no player is playing anything"));
    return callPlayer(bus, *player, method->second, {});
}

// The argument is an absolute position: 90000000 means 1:30. Negative or non-integer text is
// refused with status 2.
int seek(QDBusConnection &bus, const QString &argument)
{
    bool ok = false;
    const qint64 target = argument.toLongLong(&ok);
    if (!ok || target < 0)
        return fail(QStringLiteral("not a position in microseconds: %1").arg(argument), 2);
    const std::optional<PlayerState> player = currentPlayer(bus);
    if (!player)
        return fail(QStringLiteral("no player is playing anything"));
    // SetPosition names the track it is meant for, and MPRIS has players ignore it when that track
    // is no longer current. The two values go out as an object path and a 64-bit integer.
    if (!player->trackId.isEmpty())
        return callPlayer(bus, *player, QStringLiteral("SetPosition"),
                          {QVariant::fromValue(QDBusObjectPath(player->trackId)), QVariant::fromValue(target)});
    // Seek is relative and takes no track id, so the target must first be turned into an offset
    // from the player's state.
    return callPlayer(bus, *player, QStringLiteral("Seek"),
                      {QVariant::fromValue(static_cast<qint64>(seekOffset(*player, target)))});
}

int speed(QDBusConnection &bus, const QString &argument)
{
    bool ok = false;
    const double rate = argument.toDouble(&ok);
    if (!ok)
        return fail(QStringLiteral("not a rate: %1").arg(argument), 2);
    const std::optional<PlayerState> player = currentPlayer(bus);
    if (!player)
        return fail(QStringLiteral("no player is playing anything"));
    // The limits are those just read from this player. A refused rate ends with status 1, text
    // that is no number with 2.
    if (const std::optional<QString> refusal = refuseRate(*player, rate))
        return fail(*refusal);
    QDBusMessage call = QDBusMessage::createMethodCall(player->busName, objectPath, propertiesInterface,
                                                       QStringLiteral("Set"));
    // Set expects a variant as its third argument; a bare double would give the call the wrong
    // signature.
    call << playerInterface << QStringLiteral("Rate") << QVariant::fromValue(QDBusVariant(rate));
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return fail(QStringLiteral("Rate could not be set on %1: %2").arg(player->busName, reply.errorMessage()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // value(0) yields an empty string when there are no arguments, which matches no verb and falls
    // through to the usage text. So does a verb with the wrong number of arguments where the count
    // is tested.
    const QString verb = arguments.value(0);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (verb == QLatin1String("stream")) {
        if (!bus.isConnected())
            return fail(QStringLiteral("the session bus cannot be reached"));
        // Lives on this stack frame until exec() returns, so its connections last as long as the
        // event loop.
        Streamer streamer(bus);
        return QCoreApplication::exec();
    }
    if (!bus.isConnected())
        return fail(QStringLiteral("the session bus cannot be reached"));
    if (verb == QLatin1String("send") && arguments.size() == 2)
        return send(bus, arguments.at(1));
    if (verb == QLatin1String("seek") && arguments.size() == 2)
        return seek(bus, arguments.at(1));
    if (verb == QLatin1String("speed") && arguments.size() == 2)
        return speed(bus, arguments.at(1));
    if (verb == QLatin1String("raise")) {
        const std::optional<PlayerState> player = currentPlayer(bus);
        if (!player)
            return fail(QStringLiteral("no player is playing anything"));
        // Raise belongs to the root interface, so callPlayer, which is bound to the player
        // interface, does not fit here.
        QDBusMessage call = QDBusMessage::createMethodCall(player->busName, objectPath, rootInterface, QStringLiteral("Raise"));
        const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return fail(QStringLiteral("Raise failed on %1: %2").arg(player->busName, reply.errorMessage()));
        return 0;
    }
    // `read` is listed although it has no branch here: mpris-adapter answers it before handing
    // over.
    return fail(QStringLiteral("usage: mpris-adapter stream --no-diff | send 0|1|2|4|5 | seek <µs> | speed <rate> | raise | read"),
                2);
}

#include "mpris-players.moc"
