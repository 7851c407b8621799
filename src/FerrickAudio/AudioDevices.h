#pragma once

#include "FerrickAudio/LatestAnswers.h"
#include "FerrickCoreTypes/Signal.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class SoundServer;
struct SoundSink;
} // namespace ferrick::platform

namespace ferrick::audio {

/// How an output is attached.
enum class AudioTransport { Builtin, Bluetooth, Usb, Virtual, Other };

/// One output device. `id` is the route token every mixer route uses.
struct AudioDevice {
    QString id;
    QString name;
    QString uid;
    bool isDefault = false;
    AudioTransport transport = AudioTransport::Other;
    friend bool operator==(const AudioDevice &, const AudioDevice &) = default;
};

/// The outputs and the default one among them, as read at one moment.
struct AudioOutputs {
    QList<AudioDevice> devices;
    std::optional<AudioDevice> current;
    friend bool operator==(const AudioOutputs &, const AudioOutputs &) = default;
};

/// The platform's outputs and the system default output. Any thread: the
/// controller calls it from its reading worker.
class AudioRouting
{
public:
    virtual ~AudioRouting() = default;
    /// The outputs now; none listed when the platform does not answer.
    virtual AudioOutputs outputs() = 0;
    virtual bool setDefaultOutput(const AudioDevice &device) = 0;
};

/// The property every sink Ondrel makes carries, so that it stays out of the lists.
inline constexpr const char *privateSinkProperty = "app.ferrick.mixer.private";

/// Outputs on the sound server: sinks, `id` the sink index, `uid` its name,
/// `name` its description; the switch sets the default sink. Sinks Ondrel
/// made are left out.
class SoundServerRouting final : public AudioRouting
{
public:
    explicit SoundServerRouting(std::shared_ptr<platform::SoundServer> server);
    AudioOutputs outputs() override;
    bool setDefaultOutput(const AudioDevice &device) override;

    /// The device a sink is, given the default sink's name.
    static AudioDevice device(const platform::SoundSink &sink, const QString &defaultSink);
    static AudioTransport transport(const platform::SoundSink &sink);
    static bool isPrivate(const platform::SoundSink &sink);

private:
    std::shared_ptr<platform::SoundServer> m_server;
};

/// The output devices and the default output for the views; switches the
/// default output. The server is asked on the `reads` worker, never on the
/// main thread: a refresh or a switch shows its result when the answer
/// arrives, and an answer overtaken by a later one is dropped. Main thread.
class AudioController
{
public:
    AudioController(AudioRouting &routing, LaneExecutor &reads);

    const QList<AudioDevice> &devices() const { return m_devices; }
    const std::optional<AudioDevice> &current() const { return m_current; }
    /// After a successful switch, with the default output read back.
    std::function<void(const AudioDevice &)> onSwitched;
    /// Emitted when `devices` or `current` really changed.
    core::Signal<> changed;

    /// Reads the outputs again.
    void refresh();
    /// Makes `device` the default output, then reads the outputs again.
    void select(const AudioDevice &device);

private:
    void store(AudioOutputs outputs);

    AudioRouting &m_routing;
    LatestAnswers m_reads;
    QList<AudioDevice> m_devices;
    std::optional<AudioDevice> m_current;
};

/// Texts and symbol names of an output device.
namespace AudioDeviceFormatter {
QString rowLabel(const AudioDevice &device);
QString glanceLine(const AudioDevice &device);
QString transportIcon(AudioTransport transport);
} // namespace AudioDeviceFormatter

/// The route token as a sink index: a decimal 32-bit unsigned number ("+" allowed, "-" only for zero).
std::optional<quint32> routeIndex(const std::optional<QString> &route);

} // namespace ferrick::audio
