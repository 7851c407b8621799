/*
 * Runs one of two readers at a time and hands its lines and its ending to the caller. start()
 * picks the reader, and when the one-shot reader ends, its refusal is recorded and startStream()
 * takes over with the same callbacks. The generation and the active marker together decide whether
 * a callback still counts. Commands go to the stream reader whichever one is active, followed by a
 * refresh of the active one.
 */
#include "FerrickMedia/AdaptiveMediaReader.h"

#include "FerrickMedia/MediaReaderSettings.h"

namespace ferrick::media {

AdaptiveMediaReader::AdaptiveMediaReader(RefusableMediaReading &oneShot, MediaReading &stream,
                                         MediaReaderSettings &settings)
    : m_oneShot(oneShot)
    , m_stream(stream)
    , m_settings(settings)
    , m_alive(std::make_shared<AdaptiveMediaReader *>(this))
{
}

AdaptiveMediaReader::~AdaptiveMediaReader() = default;

void AdaptiveMediaReader::start(std::function<void(const QString &)> onLine, std::function<void()> onTerminate)
{
    m_settings.clearRefusal();
    // Raised before the readers are stopped, so a termination callback fired from inside their
    // stop() is already stale and cannot start the stream.
    ++m_generation;
    m_active.reset();
    m_oneShot.stop();
    m_stream.stop();
    if (!m_settings.isEnabled()) {
        startStream(std::move(onLine), std::move(onTerminate));
        return;
    }
    m_active = Active::OneShot;
    m_oneShot.setPanelOpen(m_isPanelOpen);
    const quint64 generation = m_generation;
    // Expires with this object, so a callback that arrives after destruction gets null from
    // current() and not a dangling pointer.
    const std::weak_ptr<AdaptiveMediaReader *> alive = m_alive;
    auto current = [alive, generation]() -> AdaptiveMediaReader * {
        const auto self = alive.lock();
        return self && (*self)->m_generation == generation && (*self)->m_active == Active::OneShot ? *self
                                                                                                    : nullptr;
    };
    m_oneShot.start(
        [current, onLine](const QString &line) {
            if (current() && onLine)
                onLine(line);
        },
        [current, onLine, onTerminate] {
            AdaptiveMediaReader *self = current();
            if (!self)
                return;
            // Cleared first, so a further ending or late line from the one-shot reader fails the
            // check and the stream is started once.
            self->m_active.reset();
            self->m_settings.noteRefusal(self->m_oneShot.lastRefusal().value_or(MediaReaderRefusal::CouldNotRun));
            self->m_oneShot.stop();
            self->startStream(onLine, onTerminate);
        });
}

void AdaptiveMediaReader::startStream(std::function<void(const QString &)> onLine, std::function<void()> onTerminate)
{
    // The generation stays as it was on a fallback; this change of marker is what shuts out the
    // one-shot callbacks.
    m_active = Active::Stream;
    const quint64 generation = m_generation;
    const std::weak_ptr<AdaptiveMediaReader *> alive = m_alive;
    auto current = [alive, generation]() -> AdaptiveMediaReader * {
        const auto self = alive.lock();
        return self && (*self)->m_generation == generation && (*self)->m_active == Active::Stream ? *self
                                                                                                  : nullptr;
    };
    m_stream.start(
        [current, onLine](const QString &line) {
            if (current() && onLine)
                onLine(line);
        },
        [current, onTerminate] {
            AdaptiveMediaReader *self = current();
            if (!self)
                return;
            // Cleared before the callback, which may call start() again and set a new marker.
            self->m_active.reset();
            if (onTerminate)
                onTerminate();
        });
}

void AdaptiveMediaReader::stop()
{
    ++m_generation;
    m_active.reset();
    m_oneShot.stop();
    m_stream.stop();
}

MediaReading *AdaptiveMediaReader::activeReader() const
{
    if (!m_active)
        return nullptr;
    return *m_active == Active::OneShot ? static_cast<MediaReading *>(&m_oneShot) : &m_stream;
}

void AdaptiveMediaReader::send(MediaCommand command)
{
    m_stream.send(command);
    refreshSoon();
}

void AdaptiveMediaReader::setSpeed(double rate)
{
    m_stream.setSpeed(rate);
    refreshSoon();
}

void AdaptiveMediaReader::seek(double seconds)
{
    m_stream.seek(seconds);
    refreshSoon();
}

void AdaptiveMediaReader::refreshNow()
{
    if (MediaReading *reader = activeReader())
        reader->refreshNow();
}

void AdaptiveMediaReader::refreshSoon()
{
    if (MediaReading *reader = activeReader())
        reader->refreshSoon();
}

void AdaptiveMediaReader::setPanelOpen(bool open)
{
    // Kept because start() passes it to the one-shot reader again.
    m_isPanelOpen = open;
    m_oneShot.setPanelOpen(open);
}

} // namespace ferrick::media
