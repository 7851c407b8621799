/*
 * Records from one chosen PulseAudio source and hands the samples to a tap. The order of calls is
 * setDevice(), which connects and reads the source's format, then installTap() with that same
 * format, then start(); reset() undoes it all except the input-lost callback. Samples arrive in
 * onStreamRead() and stream failures in onStreamState(), both on the loop's thread with its lock
 * held, so the other methods take that lock before touching the stream or the tap. Failures to set
 * up or start are thrown as MicEngineFailure.
 */
#include "Platform/pulse/PulseMicAudioEngine.h"

#include "Platform/pulse/PulseAudioSourceDirectory.h"
#include "Platform/pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

namespace ferrick::platform {

namespace {
constexpr double timeoutSeconds = 5;
// In microseconds: 20 ms of sound per fragment.
constexpr pa_usec_t fragmentUsec = 20000;
} // namespace

struct PulseMicAudioEngine::SourceFormat {
    bool found = false;
    MicStreamFormat format;
};

PulseMicAudioEngine::PulseMicAudioEngine(QString server)
    : m_server(std::move(server))
{
}

PulseMicAudioEngine::~PulseMicAudioEngine()
{
    reset();
}

// Needs a connection. An unknown source is no exception here: found stays false and the caller
// decides what to throw.
PulseMicAudioEngine::SourceFormat PulseMicAudioEngine::querySource(const QString &source, int *error)
{
    struct Answer {
        const PulseConnection *connection;
        SourceFormat result;
    } answer{m_connection.get(), {}};
    PulseConnection::Lock lock(*m_connection);
    const QByteArray name = source.toUtf8();
    pa_operation *op = pa_context_get_source_info_by_name(
        m_connection->context(), name.constData(),
        [](pa_context *, const pa_source_info *info, int eol, void *userdata) {
            auto *a = static_cast<Answer *>(userdata);
            if (eol == 0 && info) {
                a->result.found = true;
                a->result.format = {double(info->sample_spec.rate), int(info->sample_spec.channels)};
            }
            a->connection->signal();
        },
        &answer);
    // The result is not needed, since found becomes true only when the callback received an item.
    m_connection->waitForOperation(op, timeoutSeconds);
    // The context's error number is read while the lock is still held, before another call can
    // change it.
    if (!answer.result.found && error)
        *error = pa_context_errno(m_connection->context());
    return answer.result;
}

void PulseMicAudioEngine::setDevice(const QString &source)
{
    // The old stream, tap and connection go first, so a failure below leaves the engine without a
    // device instead of on the previous one.
    reset();
    m_connection = PulseConnection::connect(m_server, "Ondrel", timeoutSeconds);
    if (!m_connection)
        throw MicEngineFailure(QStringLiteral("connect to the sound server"));
    int error = 0;
    const SourceFormat found = querySource(source, &error);
    if (!found.found) {
        reset();
        throw MicEngineFailure(QStringLiteral("set CurrentDevice ") + source, error);
    }
    // Written as a negation so that a rate that is not a number would be refused as well as 0.
    // start() divides the sound by these values.
    if (!(found.format.sampleRate > 0) || found.format.channels < 1) {
        reset();
        throw MicEngineFailure(QStringLiteral("read native input format"));
    }
    // Stored last, so m_source is set only for a source that was found with a usable format.
    m_source = source;
    m_format = found.format;
}

std::optional<QString> PulseMicAudioEngine::defaultInput()
{
    // Uses connections of its own, so it works before setDevice() and leaves a running stream
    // alone.
    PulseAudioSourceDirectory directory(m_server);
    const std::optional<QList<AudioSourceInfo>> sources = directory.sources();
    if (!sources)
        throw MicEngineFailure(QStringLiteral("connect to the sound server"));
    return systemInputSource(*sources, directory.defaultSource());
}

QString PulseMicAudioEngine::currentDevice() const
{
    if (!m_connection)
        return {};
    PulseConnection::Lock lock(*m_connection);
    // A ready stream is asked for the device it is really attached to; before that the chosen name
    // is the best answer.
    if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY) {
        const char *name = pa_stream_get_device_name(m_stream);
        return name ? QString::fromUtf8(name) : QString();
    }
    return m_source;
}

MicStreamFormat PulseMicAudioEngine::hardwareFormat()
{
    if (!m_connection || m_source.isEmpty())
        throw MicEngineFailure(QStringLiteral("read hardware input format"));
    int error = 0;
    // Asks the server again instead of returning m_format, so a change made since setDevice()
    // shows up.
    const SourceFormat found = querySource(m_source, &error);
    if (!found.found)
        throw MicEngineFailure(QStringLiteral("read hardware input format"), error);
    return found.format;
}

void PulseMicAudioEngine::installTap(const MicStreamFormat &format, Tap tap)
{
    if (!m_connection)
        return;
    PulseConnection::Lock lock(*m_connection);
    // A tap for another format is not kept: m_tap becomes empty and the next start() throws. This
    // keeps the tap from receiving samples laid out differently from what it expects.
    m_tap = format == m_format ? std::move(tap) : Tap();
}

void PulseMicAudioEngine::removeTap()
{
    // Stopped before the tap is cleared, so no stream is left running without a receiver.
    stop();
    if (!m_connection)
        return;
    PulseConnection::Lock lock(*m_connection);
    m_tap = {};
}

void PulseMicAudioEngine::setOnInputLost(std::function<void()> callback)
{
    // Without a connection there is no loop thread that could read the callback, and no lock to
    // take.
    if (m_connection) {
        PulseConnection::Lock lock(*m_connection);
        m_onInputLost = std::move(callback);
    } else {
        m_onInputLost = std::move(callback);
    }
}

void PulseMicAudioEngine::onStreamState(pa_stream *stream, void *self)
{
    auto *engine = static_cast<PulseMicAudioEngine *>(self);
    // Wakes start(), which waits for the stream to become ready or fail.
    engine->m_connection->signal();
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && !engine->m_stopping)
        engine->inputEnded();
}

void PulseMicAudioEngine::inputEnded()
{
    // exchange() lets one caller see true, so the loss is reported once per start, and not at all
    // for a stream that failed before start() marked it running. The callback runs on the loop's
    // thread and must not call reset(), which stops that thread.
    if (m_running.exchange(false) && m_onInputLost)
        m_onInputLost();
}

void PulseMicAudioEngine::onStreamRead(pa_stream *stream, std::size_t, void *self)
{
    auto *engine = static_cast<PulseMicAudioEngine *>(self);
    const int channels = engine->m_format.channels;
    while (pa_stream_readable_size(stream) > 0) {
        const void *data = nullptr;
        std::size_t bytes = 0;
        // No bytes means the buffer is empty, and then there is nothing to drop.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // data is null for a hole in the stream: nothing to hand on.
        if (data && engine->m_tap && channels > 0) {
            // Rounds down to whole frames: 28 bytes are 7 floats, which with 2 channels gives 6
            // samples.
            const std::size_t samples = bytes / sizeof(float) / std::size_t(channels) * std::size_t(channels);
            auto *floats = static_cast<const float *>(data);
            engine->m_slice.sampleRate = engine->m_format.sampleRate;
            engine->m_slice.channels = channels;
            // The same slice is refilled each time, so its storage is reused; the tap must copy
            // what it wants to keep past the call.
            engine->m_slice.samples.assign(floats, floats + samples);
            if (samples > 0)
                engine->m_tap(engine->m_slice);
        }
        // Holes are dropped as well; otherwise peek would return the same piece again and the loop
        // would not advance.
        pa_stream_drop(stream);
    }
}

void PulseMicAudioEngine::start()
{
    if (!m_connection || m_source.isEmpty())
        throw MicEngineFailure(QStringLiteral("start without configured input/tap"));
    {
        PulseConnection::Lock lock(*m_connection);
        if (!m_tap)
            throw MicEngineFailure(QStringLiteral("start without configured input/tap"));
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, std::uint32_t(m_format.sampleRate), std::uint8_t(m_format.channels)};
        pa_channel_map map;
        if (!pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT)) {
            throw MicEngineFailure(QStringLiteral("read native input format"));
        }
        m_stream = pa_stream_new(m_connection->context(), "Dictation", &spec, &map);
        if (!m_stream) {
            const int error = pa_context_errno(m_connection->context());
            throw MicEngineFailure(QStringLiteral("initialize"), error);
        }
        // Must be false before the callbacks are set, or a failure would be taken for a wanted
        // stop.
        m_stopping = false;
        pa_stream_set_state_callback(m_stream, &PulseMicAudioEngine::onStreamState, this);
        pa_stream_set_read_callback(m_stream, &PulseMicAudioEngine::onStreamRead, this);
        pa_buffer_attr attr;
        attr.maxlength = std::uint32_t(-1);
        // At 48000 Hz with 2 channels a frame is 8 bytes, so 20 ms are 960 frames or 7680 bytes.
        attr.fragsize = std::uint32_t(pa_usec_to_bytes(fragmentUsec, &spec));
        // These three matter to playback only; the value of all ones leaves them to the server.
        attr.tlength = attr.prebuf = attr.minreq = std::uint32_t(-1);
        const QByteArray source = m_source.toUtf8();
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(m_stream, source.constData(), &attr, flags) < 0) {
            const int error = pa_context_errno(m_connection->context());
            // The stream is taken apart here by hand, since reset() destroys the connection and
            // cannot run while this lock exists.
            m_stopping = true;
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
            throw MicEngineFailure(QStringLiteral("start"), error);
        }
        // The outcome is read from the stream's state below, so a timeout and a failed stream end
        // the same way.
        m_connection->waitFor(
            [&] {
                const pa_stream_state_t s = pa_stream_get_state(m_stream);
                return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
            },
            timeoutSeconds);
    }
    bool ready = false;
    bool matches = false;
    int error = 0;
    {
        PulseConnection::Lock lock(*m_connection);
        // Checked anew, because the stream may have ended while the lock was free between the two
        // blocks.
        ready = pa_stream_get_state(m_stream) == PA_STREAM_READY;
        if (ready) {
            // Set under the lock, so an end of the stream from here on reaches inputEnded() as a
            // loss.
            m_running = true;
            const char *device = pa_stream_get_device_name(m_stream);
            const pa_sample_spec *spec = pa_stream_get_sample_spec(m_stream);
            // The tap was accepted for m_format, so a stream from another device or in another
            // rate or channel count is refused.
            matches = device && QString::fromUtf8(device) == m_source && spec
                && double(spec->rate) == m_format.sampleRate && int(spec->channels) == m_format.channels;
        } else {
            error = pa_context_errno(m_connection->context());
        }
    }
    // Reset only after the block has released the lock: it destroys the loop that the lock refers
    // to.
    if (!ready) {
        reset();
        throw MicEngineFailure(QStringLiteral("start"), error);
    }
    if (!matches) {
        reset();
        throw MicEngineFailure(QStringLiteral("device/format changed during start"));
    }
}

void PulseMicAudioEngine::stop()
{
    if (!m_connection)
        return;
    PulseConnection::Lock lock(*m_connection);
    if (m_stream) {
        // With the lock held and both callbacks removed, no tap call is under way and none can
        // follow, and the disconnect is not reported as a loss.
        m_stopping = true;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        // A failed or ended stream cannot be disconnected again, but its reference must still be
        // released.
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    m_running = false;
}

void PulseMicAudioEngine::reset()
{
    // The stream belongs to the connection's context, so it is released first. Once the connection
    // is gone its thread is too, and the fields below need no lock.
    stop();
    m_connection.reset();
    m_tap = {};
    m_source.clear();
    m_format = {};
    m_running = false;
}

} // namespace ferrick::platform
