/*
 * Simulates a microphone engine whose behaviour is scripted by a shared FakeMicWorld, which also
 * logs the calls. The expected order is setDevice(), installTap(), start(); after that deliver()
 * passes buffers to the tap until a stop, a removal, a reset or a lost input.
 */
#include "Platform/fake/FakeMicAudioEngine.h"

namespace ferrick::platform {

FakeMicAudioEngine::FakeMicAudioEngine(std::shared_ptr<FakeMicWorld> world)
    : m_world(std::move(world))
{
    ++m_world->enginesMade;
}

void FakeMicAudioEngine::setDevice(const QString &source)
{
    // Resets first, so a device that is refused below leaves no earlier one configured.
    reset();
    m_world->calls << QStringLiteral("setDevice ") + source;
    if (!m_world->sources.contains(source))
        throw MicEngineFailure(QStringLiteral("set CurrentDevice ") + source, 5);
    // Without an entry in `readsBackAs` the device reads back as itself; an entry naming another
    // source makes the selection fail.
    const QString current = m_world->readsBackAs.value(source, source);
    if (current != source)
        throw MicEngineFailure(QStringLiteral("CurrentDevice readback %1, requested %2").arg(current, source));
    m_current = source;
    m_hardware = m_world->sources.value(source);
    m_format = m_hardware;
    // Changes the delivered rate but not the reported one: with hardware at 48000 and an entry of
    // 44100, hardwareFormat() says 48000 while a tap must ask for 44100.
    if (m_world->deliversRate.contains(source))
        m_format.sampleRate = m_world->deliversRate.value(source);
}

MicStreamFormat FakeMicAudioEngine::hardwareFormat()
{
    if (m_current.isEmpty())
        throw MicEngineFailure(QStringLiteral("read hardware input format"));
    return m_hardware;
}

void FakeMicAudioEngine::installTap(const MicStreamFormat &format, Tap tap)
{
    m_world->calls << QStringLiteral("installTap");
    // A format mismatch raises no error here; the tap is left empty and start() throws.
    m_tap = format == m_format ? std::move(tap) : Tap();
}

void FakeMicAudioEngine::removeTap()
{
    m_world->calls << QStringLiteral("removeTap");
    m_running = false;
    m_tap = {};
}

void FakeMicAudioEngine::start()
{
    m_world->calls << QStringLiteral("start");
    if (m_current.isEmpty() || !m_tap)
        throw MicEngineFailure(QStringLiteral("start without configured input/tap"));
    // With `startsWithoutRunning` set, start() returns normally but deliver() drops the buffers.
    m_running = !m_world->startsWithoutRunning;
}

void FakeMicAudioEngine::stop()
{
    m_world->calls << QStringLiteral("stop");
    // Device and tap are kept, so start() can follow directly.
    m_running = false;
}

void FakeMicAudioEngine::reset()
{
    m_running = false;
    m_tap = {};
    m_current.clear();
    m_format = {};
    m_hardware = {};
}

void FakeMicAudioEngine::deliver(const AudioPcmBuffer &buffer)
{
    if (m_running && m_tap)
        m_tap(buffer);
}

void FakeMicAudioEngine::loseInput()
{
    if (!m_running)
        return;
    // Cleared before the callback, so it sees a stopped engine and a repeated loss is not reported
    // until the engine runs again.
    m_running = false;
    if (m_onInputLost)
        m_onInputLost();
}

} // namespace ferrick::platform
