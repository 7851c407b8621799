/*
 * Works out which programs are playing sound, what to call them and how to show them in rows.
 * SoundServerAppEnumerator turns the sound server's streams into one AudioApp per process, naming
 * it from the application entries of the process or its ancestors, and AudioAppGroup then gathers
 * processes of the same program. The formatter functions turn apps and routes into labels.
 * SoundServerProcessListObserver uses the same playingProcesses() filter, so its callback fires
 * when the set of playing processes changes and not on every stream event.
 */
#include "FerrickAudio/AudioApps.h"

#include "Platform/ApplicationDirectory.h"
#include "Platform/MainQueue.h"
#include "Platform/SoundServer.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ferrick::audio {

// Brings a volume into 0 to 1: 1.5 gives 1 and -0.2 gives 0. NaN needs its own test, since it
// fails every comparison and would otherwise be returned as it is.
float clampedVolume(float v)
{
    if (std::isnan(v) || v <= 0)
        return 0;
    return v > 1 ? 1 : v;
}

AppAudioProfile::AppAudioProfile(QString appID, float volume, bool isMuted, std::optional<QString> route,
                                 std::optional<QString> secondaryRoute)
    : appID(std::move(appID))
    , volume(clampedVolume(volume))
    , isMuted(isMuted)
    , routeDeviceID(std::move(route))
    , secondaryRouteDeviceID(std::move(secondaryRoute))
{
}

// The exact float comparison works because the constructor clamps: anything above 1 is stored as
// exactly 1.
bool AppAudioProfile::isNeutral() const
{
    return volume == 1.0f && !isMuted && !routeDeviceID && !secondaryRouteDeviceID;
}

QStringList AudioAppGroup::pidKeys() const
{
    QStringList keys;
    for (const AudioApp &a : members)
        keys << a.pidKey;
    return keys;
}

// True when every member's key is in the finished set. One member still playing makes it false,
// and so does an empty group.
bool AudioAppGroup::isLingering(const QSet<QString> &finished) const
{
    for (const AudioApp &a : members) {
        if (!finished.contains(a.pidKey))
            return false;
    }
    return !members.isEmpty();
}

// Groups keep the order in which their first member appears, and members keep their order in the
// input.
QList<AudioAppGroup> AudioAppGroup::group(const QList<AudioApp> &apps)
{
    QList<AudioAppGroup> groups;
    // Holds positions rather than pointers, because appending to the list can move the groups in
    // memory.
    QHash<QString, qsizetype> byKey;
    for (const AudioApp &a : apps) {
        const bool hasBundle = a.bundleID && !a.bundleID->isEmpty();
        // The prefix keeps a process without a bundle ID from sharing a key with a bundle ID that
        // happens to be the same digits. It stays out of the group's own id.
        const QString key = hasBundle ? *a.bundleID : QStringLiteral("pid:") + a.pidKey;
        const auto it = byKey.constFind(key);
        if (it != byKey.constEnd()) {
            groups[*it].members.append(a);
            continue;
        }
        byKey.insert(key, groups.size());
        groups.append(AudioAppGroup{hasBundle ? *a.bundleID : a.pidKey,
                                    hasBundle ? a.bundleID : std::nullopt, {a}});
    }
    return groups;
}

namespace AudioAppFormatter {

// Tries the trimmed display name, then the last part of the bundle ID, then the process key. For
// example, "org.example.Player" gives "Player".
QString rowLabel(const AudioApp &app)
{
    if (app.displayName) {
        const QString trimmed = app.displayName->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    if (app.bundleID && !app.bundleID->isEmpty()) {
        const QStringList pieces = app.bundleID->split(QLatin1Char('.'), Qt::SkipEmptyParts);
        // An ID made of dots alone leaves no pieces, so it is shown whole.
        return pieces.isEmpty() ? *app.bundleID : pieces.last();
    }
    return QStringLiteral("App ") + app.pidKey;
}

QString muteIconName(bool isMuted)
{
    return isMuted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill");
}

namespace {
// The pointer leads into the caller's list and is valid only while that list is unchanged.
const AudioDevice *findDevice(const std::optional<QString> &route, const QList<AudioDevice> &devices)
{
    if (!route)
        return nullptr;
    for (const AudioDevice &d : devices) {
        if (d.id == *route)
            return &d;
    }
    return nullptr;
}
} // namespace

// A route to a device that is no longer in the list reads "Default", just like no route at all.
QString routeLabel(const std::optional<QString> &route, const QList<AudioDevice> &devices)
{
    const AudioDevice *d = findDevice(route, devices);
    return d ? d->name : QStringLiteral("Default");
}

QString secondaryRouteLabel(const std::optional<QString> &route, const QList<AudioDevice> &devices)
{
    const AudioDevice *d = findDevice(route, devices);
    return d ? d->name : QStringLiteral("Off");
}

// Leaves out the primary device so that both routes cannot pick the same one. Without a primary
// route the whole list is offered.
QList<AudioDevice> selectableSecondaryDevices(const std::optional<QString> &primary, const QList<AudioDevice> &devices)
{
    if (!primary)
        return devices;
    QList<AudioDevice> out;
    for (const AudioDevice &d : devices) {
        if (d.id != *primary)
            out.append(d);
    }
    return out;
}

} // namespace AudioAppFormatter

// Reads the parent from the process's stat file. A parent of 0, as for process 1, gives no value,
// which ends a walk up the ancestors.
std::optional<qint64> parentProcess(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    // The command name (field 2) is in parentheses and may hold anything, so
    // the fields are counted from the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // Skips the parenthesis and the space after it. From "42 (a) b) S 7 ..." this leaves "S 7
    // ...", so fields[0] is the state and fields[1] the parent, 7.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint64 parent = fields[1].toLongLong(&ok);
    return ok && parent > 0 ? std::optional<qint64>(parent) : std::nullopt;
}

SoundServerAppEnumerator::SoundServerAppEnumerator(Inputs inputs)
    : m(std::move(inputs))
{
}

// Lists each process once, in the order of its first uncorked stream. Streams without a client or
// a positive process number are passed over.
QList<qint64> SoundServerAppEnumerator::playingProcesses(const QList<platform::SoundStream> &streams)
{
    QList<qint64> pids;
    for (const platform::SoundStream &s : streams) {
        if (s.client && s.pid > 0 && !s.corked && !pids.contains(s.pid))
            pids.append(s.pid);
    }
    return pids;
}

SoundServerAppEnumerator::Naming SoundServerAppEnumerator::name(qint64 pid, quint64 startTime)
{
    const auto cached = m_naming.constFind(pid);
    // The start time guards against a process number that has been reused by another program. A
    // start time of 0 means unknown, so such a process is looked up afresh each time.
    if (cached != m_naming.constEnd() && cached->startTime == startTime && startTime != 0)
        return *cached;
    Naming naming;
    naming.startTime = startTime;
    // The process's own entry, else the nearest ancestor's: a helper is
    // named after the program that started it.
    if (m.applications) {
        std::optional<qint64> current = pid;
        // If process 300 and its parent 200 have no entry but 100 above them does, 300 takes the
        // name of 100. The limit of 32 steps ends the walk even if the parent answers form a loop.
        for (int depth = 0; current && depth < 32; ++depth) {
            const auto found = m.applications->identify(*current);
            if (found && !found->bundleID.isEmpty() && m.applications->entryNames(found->bundleID)) {
                naming.bundleID = found->bundleID;
                if (!found->name.isEmpty())
                    naming.entryName = found->name;
                break;
            }
            current = m.parent ? m.parent(*current) : std::nullopt;
        }
    }
    return naming;
}

// An unreadable server gives an empty list and leaves the name cache untouched.
QList<AudioApp> SoundServerAppEnumerator::runningAudioApps()
{
    const auto streams = m.server->streams();
    if (!streams)
        return {};
    QList<AudioApp> apps;
    QHash<qint64, Naming> seen;
    for (const qint64 pid : playingProcesses(*streams)) {
        AudioApp app;
        app.pidKey = QString::number(pid);
        app.startTime = m.startTime ? m.startTime(pid).value_or(0) : 0;
        const Naming naming = name(pid, app.startTime);
        seen.insert(pid, naming);
        app.bundleID = naming.bundleID;
        app.displayName = naming.entryName;
        // Without an entry name, the first non-empty name that one of the process's own streams
        // gives is used.
        if (!app.displayName) {
            for (const platform::SoundStream &s : *streams) {
                if (s.pid == pid && !s.applicationName.isEmpty()) {
                    app.displayName = s.applicationName;
                    break;
                }
            }
        }
        apps.append(app);
    }
    // Replacing the cache with the names of this pass drops processes that have stopped playing,
    // so it does not grow.
    m_naming = std::move(seen);
    return apps;
}

SoundServerProcessListObserver::SoundServerProcessListObserver(std::shared_ptr<platform::SoundServer> server,
                                                               platform::MainQueue &mainQueue, LaneExecutor &reads)
    : m_server(server)
    , m_reads(reads)
    , m_events(std::move(server), mainQueue)
{
}

SoundServerProcessListObserver::~SoundServerProcessListObserver()
{
    stopObserving();
}

// The closure holds its own share of the server and not the observer, so it can run on the reads
// lane without touching the observer's members.
std::function<std::optional<QList<qint64>>()> SoundServerProcessListObserver::playing() const
{
    return [server = m_server]() -> std::optional<QList<qint64>> {
        const auto streams = server->streams();
        if (!streams)
            return std::nullopt;
        return SoundServerAppEnumerator::playingProcesses(*streams);
    };
}

// Starting again replaces the earlier observation and its callback.
void SoundServerProcessListObserver::startObserving(std::function<void()> onChange)
{
    stopObserving();
    m_onChange = std::move(onChange);
    // The set as it is now, the base of the first comparison; it arrives
    // before the answer to any change after it.
    m_reads.run<std::optional<QList<qint64>>>(playing(), [this](const std::optional<QList<qint64>> &now) {
        if (now)
            m_last = *now;
    });
    m_events.start({platform::SoundServerEvent::Streams, platform::SoundServerEvent::Connected,
                    platform::SoundServerEvent::Disconnected},
                   [this] { check(); });
}

void SoundServerProcessListObserver::stopObserving()
{
    m_events.stop();
    // An answer still on its way after this finds no callback and reports nothing.
    m_onChange = nullptr;
}

void SoundServerProcessListObserver::check()
{
    if (!m_onChange)
        return;
    m_reads.run<std::optional<QList<qint64>>>(playing(), [this](const std::optional<QList<qint64>> &answer) {
        // A failed read counts as nothing playing, so losing the server is reported as a change if
        // something was playing before.
        QList<qint64> now = answer.value_or(QList<qint64>{}), last = m_last;
        m_last = now;
        // Both lists are sorted so that only membership counts: 5, 9 and 9, 5 compare equal, and
        // streams merely changing order cause no call.
        std::sort(now.begin(), now.end());
        std::sort(last.begin(), last.end());
        // A copy runs, since the call may stop the observation and drop the callback.
        if (const std::function<void()> onChange = m_onChange; onChange && now != last)
            onChange();
    });
}

} // namespace ferrick::audio
