/*
 * Turns the sound server's sinks into output devices, keeps the last reading for the views and
 * switches the default sink. The routing class makes the server calls; the controller hands them
 * to its reading worker and takes the answer in a second callback, which stores it and signals a
 * difference. A device id is the sink index in decimal, so a switch parses the token back and
 * looks the sink up in a fresh list to get its name. The formatter at the end holds no state.
 */
#include "FerrickAudio/AudioDevices.h"

#include "Platform/SoundServer.h"

namespace ferrick::audio {

// A minus is allowed only for zero, so it has its own branch: "-0" gives 0 and "-3" gives none.
// "+7" loses its sign and gives 7; 4294967296 is one too large for 32 bits and gives none.
std::optional<quint32> routeIndex(const std::optional<QString> &route)
{
    if (!route || route->isEmpty())
        return std::nullopt;
    QString text = *route;
    if (text.startsWith(QLatin1Char('-'))) {
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok);
        return ok && v == 0 ? std::optional<quint32>(0) : std::nullopt;
    }
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    // The number conversion skips leading blanks and takes a sign itself, so without this test "
    // 7" and "+-0" would pass.
    if (text.isEmpty() || !text.front().isDigit())
        return std::nullopt;
    bool ok = false;
    const qulonglong v = text.toULongLong(&ok, 10);
    if (!ok || v > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32(v);
}

SoundServerRouting::SoundServerRouting(std::shared_ptr<platform::SoundServer> server)
    : m_server(std::move(server))
{
}

// The bus is tested first: a USB sink with an internal form factor is Usb, not Builtin. A sink
// that matches no test is Other.
AudioTransport SoundServerRouting::transport(const platform::SoundSink &sink)
{
    const QString bus = sink.properties.value(QStringLiteral("device.bus"));
    const QString form = sink.properties.value(QStringLiteral("device.form_factor"));
    const QString cls = sink.properties.value(QStringLiteral("device.class"));
    if (bus == QLatin1String("bluetooth"))
        return AudioTransport::Bluetooth;
    if (bus == QLatin1String("usb"))
        return AudioTransport::Usb;
    if (form == QLatin1String("internal"))
        return AudioTransport::Builtin;
    if (cls == QLatin1String("abstract") || cls == QLatin1String("filter"))
        return AudioTransport::Virtual;
    return AudioTransport::Other;
}

bool SoundServerRouting::isPrivate(const platform::SoundSink &sink)
{
    return sink.properties.contains(QString::fromLatin1(privateSinkProperty));
}

AudioDevice SoundServerRouting::device(const platform::SoundSink &sink, const QString &defaultSink)
{
    return AudioDevice{QString::number(sink.index), sink.description, sink.name,
                       !defaultSink.isEmpty() && sink.name == defaultSink, transport(sink)};
}

AudioOutputs SoundServerRouting::outputs()
{
    const auto info = m_server->serverInfo();
    const auto sinks = m_server->sinks();
    // Without a sink list there is nothing to show, while missing server info costs only the
    // default mark.
    if (!sinks)
        return {};
    const QString defaultSink = info ? info->defaultSink : QString();
    AudioOutputs outputs;
    for (const platform::SoundSink &s : *sinks) {
        // Skipped before the default is noted, so `current` stays empty while a private sink is
        // the default.
        if (isPrivate(s))
            continue;
        const AudioDevice d = device(s, defaultSink);
        outputs.devices.append(d);
        if (d.isDefault)
            outputs.current = d;
    }
    return outputs;
}

bool SoundServerRouting::setDefaultOutput(const AudioDevice &device)
{
    const auto index = routeIndex(device.id);
    if (!index)
        return false;
    // Read anew, because the sink may have gone since the device was listed.
    const auto sinks = m_server->sinks();
    if (!sinks)
        return false;
    for (const platform::SoundSink &s : *sinks) {
        // The token names the sink; the name is what the server's default takes.
        if (s.index == *index)
            return !isPrivate(s) && m_server->setDefaultSink(s.name);
    }
    return false;
}

AudioController::AudioController(AudioRouting &routing, LaneExecutor &reads)
    : m_routing(routing)
    , m_reads(reads)
{
}

void AudioController::store(AudioOutputs outputs)
{
    // An equal reading stops here, so repeated refreshes do not make the views redraw. Both
    // members are set before the signal, so listeners see a matching pair.
    if (outputs.devices == m_devices && outputs.current == m_current)
        return;
    m_devices = std::move(outputs.devices);
    m_current = std::move(outputs.current);
    changed.emit();
}

void AudioController::refresh()
{
    // The job takes the routing pointer rather than the controller, whose members are touched only
    // in the answer. The routing must outlive any job still running.
    m_reads.run<AudioOutputs>([routing = &m_routing] { return routing->outputs(); },
                              [this](AudioOutputs outputs) { store(std::move(outputs)); });
}

void AudioController::select(const AudioDevice &device)
{
    if (m_current && m_current->id == device.id)
        return;
    using Answer = std::pair<bool, AudioOutputs>;
    m_reads.run<Answer>(
        [routing = &m_routing, device] {
            // Switch and reading share one job, so the outputs are read after the switch was
            // tried.
            const bool switched = routing->setDefaultOutput(device);
            return Answer{switched, routing->outputs()};
        },
        [this](Answer answer) {
            // Stored even when the switch failed. It comes before the callback, which passes on
            // the default just read back.
            store(std::move(answer.second));
            if (answer.first && m_current && onSwitched)
                onSwitched(*m_current);
        });
}

namespace AudioDeviceFormatter {

QString rowLabel(const AudioDevice &device)
{
    return device.isDefault ? device.name + QStringLiteral(" \u2713") : device.name;
}

QString glanceLine(const AudioDevice &device)
{
    return QStringLiteral("\u2192 ") + device.name;
}

QString transportIcon(AudioTransport transport)
{
    switch (transport) {
    case AudioTransport::Builtin:
        return QStringLiteral("speaker.wave.2");
    case AudioTransport::Bluetooth:
        return QStringLiteral("wave.3.right");
    case AudioTransport::Usb:
        return QStringLiteral("cable.connector");
    case AudioTransport::Virtual:
        return QStringLiteral("waveform");
    case AudioTransport::Other:
        break;
    }
    return QStringLiteral("speaker");
}

} // namespace AudioDeviceFormatter

} // namespace ferrick::audio
