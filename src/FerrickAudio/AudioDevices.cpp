#include "FerrickAudio/AudioDevices.h"

#include "Platform/SoundServer.h"

namespace ferrick::audio {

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

QList<AudioDevice> SoundServerRouting::outputDevices()
{
    const auto sinks = m_server->sinks();
    if (!sinks)
        return {};
    const auto info = m_server->serverInfo();
    const QString defaultSink = info ? info->defaultSink : QString();
    QList<AudioDevice> devices;
    for (const platform::SoundSink &s : *sinks) {
        if (!isPrivate(s))
            devices.append(device(s, defaultSink));
    }
    return devices;
}

std::optional<AudioDevice> SoundServerRouting::currentDefaultOutput()
{
    const auto info = m_server->serverInfo();
    if (!info || info->defaultSink.isEmpty())
        return std::nullopt;
    const auto sinks = m_server->sinks();
    if (!sinks)
        return std::nullopt;
    for (const platform::SoundSink &s : *sinks) {
        if (s.name == info->defaultSink)
            return device(s, info->defaultSink);
    }
    return std::nullopt;
}

bool SoundServerRouting::setDefaultOutput(const AudioDevice &device)
{
    const auto index = routeIndex(device.id);
    if (!index)
        return false;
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

AudioController::AudioController(AudioRouting &routing)
    : m_routing(routing)
{
}

void AudioController::store(QList<AudioDevice> devices, std::optional<AudioDevice> current)
{
    if (devices == m_devices && current == m_current)
        return;
    m_devices = std::move(devices);
    m_current = std::move(current);
    changed.emit();
}

void AudioController::refresh()
{
    QList<AudioDevice> devices = m_routing.outputDevices();
    store(std::move(devices), m_routing.currentDefaultOutput());
}

void AudioController::select(const AudioDevice &device)
{
    if (m_current && m_current->id == device.id)
        return;
    if (!m_routing.setDefaultOutput(device))
        return;
    refresh();
    if (m_current && onSwitched)
        onSwitched(*m_current);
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
