/*
 * Keeps one shared connection to a PulseAudio server for reading and changing sinks, streams,
 * sources, modules and stream memory, and passes the server's change notices to observers. Each
 * request first calls connection(), which reuses or renews the connection, then issues an
 * operation under the loop's lock and waits up to m_deadline. m_mutex guards the connection and is
 * taken before the loop's lock. Change notices reach observers on the loop's thread with its lock
 * held, so a handler must not make server requests there but pass the work to another thread.
 */
#include "Platform/pulse/PulseSoundServer.h"

#include "Platform/pulse/PulseConnection.h"

#include <pulse/ext-stream-restore.h>
#include <pulse/pulseaudio.h>

#include <map>

namespace ferrick::platform {

// Held by a shared pointer, so that a Subscription can keep a weak reference and be dropped after
// the server object is gone.
struct PulseSoundServer::Observers {
    std::mutex mutex;
    std::uint64_t nextId = 0;
    // Each handler is shared, so a copy taken by emitEvent() stays valid even if it is
    // unsubscribed meanwhile.
    std::map<std::uint64_t, std::shared_ptr<std::function<void(SoundServerEvent)>>> handlers;
};

namespace {

constexpr const char *clientName = "Ondrel mixer";

QString property(pa_proplist *list, const char *key)
{
    // A missing list, a missing key and a value that is not text all become an empty string.
    const char *value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

/// The name the server's stream memory files a playback stream under: an
/// explicit identification first, then role, application id, application name
/// and media name, as the memory module groups them.
QString memoryKeyOf(pa_proplist *list)
{
    const QString explicitID = property(list, "module-stream-restore.id");
    if (!explicitID.isEmpty())
        return explicitID;
    // The order decides: a stream with the role "music" and an application name is filed under
    // "sink-input-by-media-role:music", and the name is not looked at.
    static const std::pair<const char *, const char *> groups[] = {
        {PA_PROP_MEDIA_ROLE, "sink-input-by-media-role:"},
        {PA_PROP_APPLICATION_ID, "sink-input-by-application-id:"},
        {PA_PROP_APPLICATION_NAME, "sink-input-by-application-name:"},
        {PA_PROP_MEDIA_NAME, "sink-input-by-media-name:"},
    };
    for (const auto &[key, prefix] : groups) {
        const QString value = property(list, key);
        if (!value.isEmpty())
            return QString::fromLatin1(prefix) + value;
    }
    return {};
}

std::vector<quint32> volumesOf(const pa_cvolume &v)
{
    // values has a fixed size; just the first v.channels entries hold volumes.
    return std::vector<quint32>(v.values, v.values + v.channels);
}

/// The completion of a call that only succeeds or fails.
struct Success {
    const PulseConnection *connection;
    // Stays false when the answer does not come in time, so silence counts as failure.
    bool ok = false;
};

void onSuccess(pa_context *, int success, void *userdata)
{
    auto *s = static_cast<Success *>(userdata);
    s->ok = success != 0;
    s->connection->signal();
}

/// One listing in progress: `add` takes each item.
template<typename Info>
struct Listing {
    const PulseConnection *connection;
    std::function<void(const Info &)> add;
};

template<typename Info>
void onListed(pa_context *, const Info *info, int eol, void *userdata)
{
    auto *l = static_cast<Listing<Info> *>(userdata);
    // The closing call has a nonzero eol and no item. It still signals, so that the waiting caller
    // looks at the operation again.
    if (eol == 0 && info)
        l->add(*info);
    l->connection->signal();
}

/// Runs a listing call (`start` issues it with the item callback and its
/// user data) on `c`; false when it failed or passed the deadline.
template<typename Info, typename Start>
bool listOn(PulseConnection &c, double deadline, Start start, std::function<void(const Info &)> add)
{
    PulseConnection::Lock lock(c);
    // Lives on this stack frame, which is sound because waitForOperation() returns after the
    // operation has finished or been cancelled, so no later callback can reach it.
    Listing<Info> listing{&c, std::move(add)};
    // The call is issued with the lock already held, so its callbacks cannot run before the wait
    // gives the lock up.
    return c.waitForOperation(start(c.context(), &onListed<Info>, &listing), deadline);
}

} // namespace

PulseSoundServer::PulseSoundServer(QString server, double deadlineSeconds)
    : m_server(std::move(server))
    , m_deadline(deadlineSeconds)
    , m_observers(std::make_shared<Observers>())
{
}

PulseSoundServer::~PulseSoundServer()
{
    std::shared_ptr<PulseConnection> last;
    {
        // The connection is moved out under the mutex, but taken apart after it is released.
        std::lock_guard lock(m_mutex);
        last = std::move(m_connection);
    }
    if (last) {
        // The callbacks hold a pointer to m_target and through it to this object; another holder
        // may keep the connection alive longer, so they are removed here. This lock ends before
        // the last reference can go.
        PulseConnection::Lock lock(*last);
        pa_context_set_subscribe_callback(last->context(), nullptr, nullptr);
        pa_context_set_state_callback(last->context(), nullptr, nullptr);
    }
}

void PulseSoundServer::emitEvent(SoundServerEvent event)
{
    std::vector<std::shared_ptr<std::function<void(SoundServerEvent)>>> handlers;
    {
        // Handlers are copied and then called without the mutex, so one may subscribe or
        // unsubscribe during the call. A handler removed after the copy was made can still receive
        // this one event.
        std::lock_guard lock(m_observers->mutex);
        for (auto &[id, handler] : m_observers->handlers)
            handlers.push_back(handler);
    }
    for (auto &handler : handlers)
        (*handler)(event);
}

core::Subscription PulseSoundServer::observe(std::function<void(SoundServerEvent)> handler)
{
    std::lock_guard lock(m_observers->mutex);
    // Ids count up from 1 and are not reused, so an old subscription cannot remove a newer
    // handler.
    const std::uint64_t id = ++m_observers->nextId;
    m_observers->handlers[id] = std::make_shared<std::function<void(SoundServerEvent)>>(std::move(handler));
    return core::Subscription([weak = std::weak_ptr<Observers>(m_observers), id] {
        // When the server object is gone there is nothing left to remove.
        if (auto observers = weak.lock()) {
            std::lock_guard lock(observers->mutex);
            observers->handlers.erase(id);
        }
    });
}

// Returns the live connection, or makes a new one at most once a second; null when there is none.
// The caller shares ownership, so a connection replaced by another thread stays valid until its
// request ends.
std::shared_ptr<PulseConnection> PulseSoundServer::connection()
{
    std::shared_ptr<PulseConnection> stale;
    std::shared_ptr<PulseConnection> current;
    bool connected = false;
    {
        // Held while connecting as well: other callers wait for this attempt instead of opening a
        // second connection.
        std::lock_guard lock(m_mutex);
        if (m_connection) {
            PulseConnection::Lock loopLock(*m_connection);
            if (m_connection->isConnected())
                return m_connection;
            // The dead connection may still be held by another caller, and its callbacks point at
            // the m_target that is replaced below.
            pa_context_set_subscribe_callback(m_connection->context(), nullptr, nullptr);
            pa_context_set_state_callback(m_connection->context(), nullptr, nullptr);
        }
        // Only moved here. It is destroyed after m_mutex is released, since that waits for the
        // loop's thread to end.
        stale = std::move(m_connection);
        const auto now = std::chrono::steady_clock::now();
        // Counted from the start of the last attempt, successful or not: after one at 10.0 s a
        // call at 10.4 s gets null, and one at 11.0 s tries again. This keeps frequent requests
        // from each waiting out the deadline.
        if (m_attempted && now - m_lastAttempt < std::chrono::seconds(1))
            return nullptr;
        m_attempted = true;
        m_lastAttempt = now;
        std::unique_ptr<PulseConnection> made = PulseConnection::connect(m_server, clientName, m_deadline);
        if (!made)
            return nullptr;
        m_connection = std::move(made);
        current = m_connection;
        // Keeps the raw loop pointer next to the server, so the state callback can signal without
        // reading m_connection, which m_mutex guards.
        m_target = std::make_unique<CallbackTarget>(CallbackTarget{this, current->loop()});
        PulseConnection::Lock loopLock(*current);
        pa_context *context = current->context();
        // Replaces the state callback that PulseConnection::connect() installed, which is why this
        // one has to do the signalling itself.
        pa_context_set_state_callback(
            context,
            [](pa_context *c, void *target) {
                auto *t = static_cast<CallbackTarget *>(target);
                const pa_context_state_t state = pa_context_get_state(c);
                if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
                    t->server->emitEvent(SoundServerEvent::Disconnected);
                // Wakes a caller waiting on an operation of the lost connection.
                pa_threaded_mainloop_signal(t->loop, 0);
            },
            m_target.get());
        pa_context_set_subscribe_callback(
            context,
            [](pa_context *, pa_subscription_event_type_t type, uint32_t, void *self) {
                auto *server = static_cast<CallbackTarget *>(self)->server;
                // The type also says whether something was added, changed or removed. The mask
                // drops that, so observers learn which kind of object to read again, not what
                // happened to it.
                switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
                case PA_SUBSCRIPTION_EVENT_SINK:
                    server->emitEvent(SoundServerEvent::Sinks);
                    break;
                case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
                    server->emitEvent(SoundServerEvent::Streams);
                    break;
                case PA_SUBSCRIPTION_EVENT_SOURCE:
                    server->emitEvent(SoundServerEvent::Sources);
                    break;
                case PA_SUBSCRIPTION_EVENT_SERVER:
                    server->emitEvent(SoundServerEvent::Server);
                    break;
                default:
                    break;
                }
            },
            m_target.get());
        pa_operation *op = pa_context_subscribe(
            context,
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT
                                   | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr);
        // Nobody waits for the subscription; this gives back our reference and the request goes on
        // without it.
        if (op)
            pa_operation_unref(op);
        connected = true;
    }
    stale.reset();
    // Sent after both locks are released and on the caller's thread, so a handler for this event
    // can call back into this object. It comes before the caller's own request is made.
    if (connected)
        emitEvent(SoundServerEvent::Connected);
    return current;
}

std::optional<SoundServerInfo> PulseSoundServer::serverInfo()
{
    auto c = connection();
    if (!c)
        return std::nullopt;
    PulseConnection::Lock lock(*c);
    struct Answer {
        const PulseConnection *connection;
        std::optional<SoundServerInfo> info;
    } answer{c.get(), std::nullopt};
    pa_operation *op = pa_context_get_server_info(
        c->context(),
        [](pa_context *, const pa_server_info *info, void *userdata) {
            auto *a = static_cast<Answer *>(userdata);
            // No info means the server refused the query; the answer then stays without a value
            // although the operation completed.
            if (info) {
                SoundServerInfo i;
                i.defaultSink = info->default_sink_name ? QString::fromUtf8(info->default_sink_name) : QString();
                i.defaultSource = info->default_source_name ? QString::fromUtf8(info->default_source_name) : QString();
                i.cookie = info->cookie;
                a->info = i;
            }
            a->connection->signal();
        },
        &answer);
    if (!c->waitForOperation(op, m_deadline))
        return std::nullopt;
    return answer.info;
}

std::optional<QList<SoundSink>> PulseSoundServer::sinks()
{
    auto c = connection();
    QList<SoundSink> sinks;
    // Without a connection the listing is skipped and the result has no value, which callers can
    // tell apart from an empty list.
    const bool listed = c && listOn<pa_sink_info>(
        *c, m_deadline,
        [](pa_context *context, pa_sink_info_cb_t cb, void *data) {
            return pa_context_get_sink_info_list(context, cb, data);
        },
        [&sinks](const pa_sink_info &info) {
            SoundSink s;
            s.index = info.index;
            s.name = QString::fromUtf8(info.name);
            s.description = info.description ? QString::fromUtf8(info.description) : QString();
            void *state = nullptr;
            // The iterator walks the keys through state, which must start as null.
            while (const char *key = pa_proplist_iterate(info.proplist, &state))
                s.properties.insert(QString::fromUtf8(key), property(info.proplist, key));
            // A sink that no module owns leaves ownerModule as it was initialised.
            if (info.owner_module != PA_INVALID_INDEX)
                s.ownerModule = info.owner_module;
            sinks.append(s);
        });
    // Sinks gathered before the deadline passed are thrown away: a partial list would look like
    // removed sinks.
    return listed ? std::optional(sinks) : std::nullopt;
}

std::optional<QList<SoundStream>> PulseSoundServer::streams()
{
    auto c = connection();
    QList<SoundStream> streams;
    const bool listed = c && listOn<pa_sink_input_info>(
        *c, m_deadline,
        [](pa_context *context, pa_sink_input_info_cb_t cb, void *data) {
            return pa_context_get_sink_input_info_list(context, cb, data);
        },
        [&streams](const pa_sink_input_info &info) {
            SoundStream s;
            s.index = info.index;
            s.sink = info.sink;
            // Some streams belong to no client, and client then keeps its initial value.
            if (info.client != PA_INVALID_INDEX)
                s.client = info.client;
            bool ok = false;
            const qint64 pid = property(info.proplist, PA_PROP_APPLICATION_PROCESS_ID).toLongLong(&ok);
            // The process id is text supplied by the program: "4711" gives 4711, while a missing,
            // unreadable or negative one gives 0.
            s.pid = ok && pid > 0 ? pid : 0;
            s.applicationName = property(info.proplist, PA_PROP_APPLICATION_NAME);
            s.corked = info.corked != 0;
            s.volume = volumesOf(info.volume);
            s.muted = info.mute != 0;
            // The same key can be given to readStreamMemory() and writeStreamMemory() to reach
            // this stream's entry; it is empty when the stream names nothing to group it by.
            s.memoryKey = memoryKeyOf(info.proplist);
            streams.append(s);
        });
    return listed ? std::optional(streams) : std::nullopt;
}

// Shared path of the requests that answer with yes or no. start must hand the given pointer to
// onSuccess as user data and is called once, before this returns, so it may capture locals by
// reference.
bool PulseSoundServer::succeeds(const std::function<pa_operation *(pa_context *, void *success)> &start)
{
    auto c = connection();
    if (!c)
        return false;
    PulseConnection::Lock lock(*c);
    Success s{c.get()};
    // s.ok is read after the wait: first the server must have answered, then its answer must be
    // yes.
    return c->waitForOperation(start(c->context(), &s), m_deadline) && s.ok;
}

bool PulseSoundServer::setDefaultSink(const QString &name)
{
    // Kept in a variable because the request reads the bytes through a plain pointer.
    const QByteArray n = name.toUtf8();
    return succeeds([&](pa_context *c, void *s) { return pa_context_set_default_sink(c, n.constData(), onSuccess, s); });
}

bool PulseSoundServer::setDefaultSource(const QString &name)
{
    const QByteArray n = name.toUtf8();
    return succeeds([&](pa_context *c, void *s) { return pa_context_set_default_source(c, n.constData(), onSuccess, s); });
}

std::optional<QList<AudioSourceInfo>> PulseSoundServer::sources()
{
    auto c = connection();
    QList<AudioSourceInfo> sources;
    const bool listed = c && listOn<pa_source_info>(
        *c, m_deadline,
        [](pa_context *context, pa_source_info_cb_t cb, void *data) {
            return pa_context_get_source_info_list(context, cb, data);
        },
        [&sources](const pa_source_info &info) {
            AudioSourceInfo s;
            s.name = QString::fromUtf8(info.name);
            s.description = info.description ? QString::fromUtf8(info.description) : QString();
            s.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
            s.channels = info.sample_spec.channels;
            s.sampleRate = info.sample_spec.rate;
            s.bus = property(info.proplist, PA_PROP_DEVICE_BUS);
            s.formFactor = property(info.proplist, PA_PROP_DEVICE_FORM_FACTOR);
            sources.append(s);
        });
    return listed ? std::optional(sources) : std::nullopt;
}

bool PulseSoundServer::moveStream(quint32 stream, quint32 sink)
{
    return succeeds(
        [&](pa_context *c, void *s) { return pa_context_move_sink_input_by_index(c, stream, sink, onSuccess, s); });
}

bool PulseSoundServer::setStreamVolume(quint32 stream, const std::vector<quint32> &volume)
{
    // PulseAudio takes 1 to 32 channels; a longer list would be written past the end of v.values.
    if (volume.empty() || volume.size() > PA_CHANNELS_MAX)
        return false;
    pa_cvolume v;
    pa_cvolume_init(&v);
    v.channels = quint8(volume.size());
    // One raw PulseAudio volume per channel, in the stream's channel order, where PA_VOLUME_NORM
    // is full volume.
    for (size_t i = 0; i < volume.size(); ++i)
        v.values[i] = volume[i];
    return succeeds(
        [&](pa_context *c, void *s) { return pa_context_set_sink_input_volume(c, stream, &v, onSuccess, s); });
}

bool PulseSoundServer::setStreamMute(quint32 stream, bool muted)
{
    return succeeds(
        [&](pa_context *c, void *s) { return pa_context_set_sink_input_mute(c, stream, muted ? 1 : 0, onSuccess, s); });
}

// The outer optional is empty when the memory could not be read, the inner one when it was read
// and has no entry for the key. Callers restoring an entry later need that difference, since
// writing back an empty one deletes it.
std::optional<std::optional<StreamMemoryEntry>> PulseSoundServer::readStreamMemory(const QString &key)
{
    auto c = connection();
    const QByteArray wanted = key.toUtf8();
    std::optional<StreamMemoryEntry> entry;
    const bool listed = c && listOn<pa_ext_stream_restore_info>(
        *c, m_deadline,
        [](pa_context *context, pa_ext_stream_restore_read_cb_t cb, void *data) {
            return pa_ext_stream_restore_read(context, cb, data);
        },
        [&](const pa_ext_stream_restore_info &info) {
            // The server sends its whole memory, and the entry is picked out here by comparing the
            // UTF-8 bytes.
            if (!info.name || wanted != info.name)
                return;
            StreamMemoryEntry e;
            e.key = QString::fromUtf8(info.name);
            // An entry may hold no volume. Both lists then stay empty, and writeStreamMemory()
            // turns that back into an entry without a volume.
            if (pa_channel_map_valid(&info.channel_map) && pa_cvolume_valid(&info.volume)) {
                for (int i = 0; i < info.channel_map.channels; ++i)
                    e.channelPositions.push_back(int(info.channel_map.map[i]));
                e.volume = volumesOf(info.volume);
            }
            e.device = info.device ? QString::fromUtf8(info.device) : QString();
            e.muted = info.mute != 0;
            e.hasMute = true;
            entry = e;
        });
    if (!listed)
        return std::nullopt;
    return std::optional<std::optional<StreamMemoryEntry>>(entry);
}

namespace {

/// Writes one stream-memory entry on `c` (its lock held).
bool writeEntry(const PulseConnection &c, const pa_ext_stream_restore_info &info, double deadline)
{
    Success s{&c};
    // Replace mode changes the one entry passed and leaves the others. The 0 asks the server not
    // to apply it to streams already playing.
    return c.waitForOperation(pa_ext_stream_restore_write(c.context(), PA_UPDATE_REPLACE, &info, 1, 0, onSuccess, &s),
                              deadline)
           && s.ok;
}

/// Writes `info` so that the server's session manager takes it even when it
/// equals the last write. PipeWire's pulse server keeps the memory as
/// metadata, which passes a write on only when the value differs from the one
/// it holds, while its session manager records a program's volume and mute
/// from the stream itself as it plays: a write-back equal to an earlier one
/// would not undo a mute it recorded since. The entry goes out first at the
/// same level and mute over another channel count (mono and stereo swapped),
/// then as asked.
bool writeEntryAfresh(const PulseConnection &c, const pa_ext_stream_restore_info &info, double deadline)
{
    // An entry without a volume has no channel count to vary and is written once.
    if (info.volume.channels > 0 && pa_cvolume_valid(&info.volume)) {
        pa_ext_stream_restore_info other = info;
        // The loudest channel gives the level: stereo 40000 and 65536 goes out first as mono at
        // 65536, then as asked. Six channels also go through mono.
        const pa_volume_t level = pa_cvolume_max(&info.volume);
        if (info.volume.channels == 1)
            pa_channel_map_init_stereo(&other.channel_map);
        else
            pa_channel_map_init_mono(&other.channel_map);
        pa_cvolume_set(&other.volume, other.channel_map.channels, level);
        // If the second write fails after this one succeeded, the server is left with the
        // intermediate entry and the caller gets false.
        if (!writeEntry(c, other, deadline))
            return false;
    }
    return writeEntry(c, info, deadline);
}

} // namespace

bool PulseSoundServer::writeStreamMemory(const QString &key, const std::optional<StreamMemoryEntry> &entry)
{
    auto c = connection();
    if (!c)
        return false;
    // Held across the writes that follow. Each wait has a deadline of its own, so a delete, with
    // its three operations, can take up to three times m_deadline.
    PulseConnection::Lock lock(*c);
    const QByteArray name = key.toUtf8();
    if (!entry) {
        // A neutral entry first (full volume, unmuted, no output), then the
        // delete. PulseAudio ends with no entry, as asked. PipeWire's pulse
        // server answers the delete with success but changes nothing, while
        // its session manager keeps each program's last volume and mute: the
        // neutral entry is what reaches it there, so a program muted here
        // does not start muted again.
        pa_ext_stream_restore_info neutral{};
        neutral.name = name.constData();
        pa_channel_map_init_mono(&neutral.channel_map);
        // One channel, so writeEntryAfresh() sends this first as stereo and then as mono, both at
        // full volume.
        pa_cvolume_set(&neutral.volume, 1, PA_VOLUME_NORM);
        neutral.mute = 0;
        if (!writeEntryAfresh(*c, neutral, m_deadline))
            return false;
        Success s{c.get()};
        // The delete call takes a list of names that ends with a null pointer.
        const char *names[] = {name.constData(), nullptr};
        return c->waitForOperation(pa_ext_stream_restore_delete(c->context(), names, onSuccess, &s), m_deadline)
               && s.ok;
    }
    pa_ext_stream_restore_info info{};
    info.name = name.constData();
    // Starts with zero channels in both map and volume, which tells the server that the entry
    // holds no volume.
    pa_channel_map_init(&info.channel_map);
    pa_cvolume_init(&info.volume);
    // Volumes and positions belong together by index. If their counts differ or exceed the limit,
    // the volume is left out, while the device and the mute are still written.
    if (!entry->volume.empty() && entry->volume.size() == entry->channelPositions.size()
        && entry->volume.size() <= PA_CHANNELS_MAX) {
        info.channel_map.channels = quint8(entry->volume.size());
        info.volume.channels = quint8(entry->volume.size());
        for (size_t i = 0; i < entry->volume.size(); ++i) {
            info.channel_map.map[i] = pa_channel_position_t(entry->channelPositions[i]);
            info.volume.values[i] = entry->volume[i];
        }
    }
    // Converted into a variable, because info.device points into it until the writes are done.
    const QByteArray device = entry->device.toUtf8();
    // Null means that no output is remembered for the stream.
    info.device = entry->device.isEmpty() ? nullptr : device.constData();
    info.mute = entry->muted ? 1 : 0;
    return writeEntryAfresh(*c, info, m_deadline);
}

// The index returned is what unloadModule() takes; no value means the module is not known to be
// loaded. A request given up at the deadline may still be carried out by the server.
std::optional<quint32> PulseSoundServer::loadModule(const QString &name, const QString &arguments)
{
    auto c = connection();
    if (!c)
        return std::nullopt;
    PulseConnection::Lock lock(*c);
    struct Loading {
        const PulseConnection *connection;
        std::optional<quint32> index;
    } loading{c.get(), std::nullopt};
    const QByteArray n = name.toUtf8();
    const QByteArray a = arguments.toUtf8();
    pa_operation *op = pa_context_load_module(
        c->context(), n.constData(), a.constData(),
        [](pa_context *, uint32_t index, void *userdata) {
            auto *l = static_cast<Loading *>(userdata);
            // The server answers a failed load with PA_INVALID_INDEX, so the operation can
            // complete and still leave no index.
            if (index != PA_INVALID_INDEX)
                l->index = index;
            l->connection->signal();
        },
        &loading);
    if (!c->waitForOperation(op, m_deadline))
        return std::nullopt;
    return loading.index;
}

bool PulseSoundServer::unloadModule(quint32 module)
{
    return succeeds([&](pa_context *c, void *s) { return pa_context_unload_module(c, module, onSuccess, s); });
}

} // namespace ferrick::platform
