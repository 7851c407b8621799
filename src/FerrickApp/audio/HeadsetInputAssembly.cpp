/*
 * Builds the headset input watcher from its parts and ties its start and stop to the Audio module.
 * live() makes an observer that reads the current default input, a switcher that lists the inputs
 * and sets another default, and a notifier that carries the offer to switch back, then hands all
 * three to the watcher. Observer and switcher share the sound server and both go through
 * readInputs(), so they judge devices by the same list.
 */
#include "FerrickApp/audio/HeadsetInputAssembly.h"

#include "Platform/SoundServer.h"

namespace ferrick::app::HeadsetInputAssembly {

namespace {

audio::DefaultInputDevice defaultInputDevice(const stt::AudioInputDevice &device)
{
    return {device.id, device.name, device.isBluetooth};
}

/// Every offer is the glance: no notification centre exists.
class GlanceNotifier final : public audio::HeadsetInputNotifying
{
public:
    explicit GlanceNotifier(Flash flash)
        : m_flash(std::move(flash))
    {
    }
    // The two strings are left unnamed because the glance shows one fixed text; only the
    // switch-back action is passed on.
    void notify(const QString &, const QString &, std::function<void()> switchBack) override
    {
        m_flash(audio::HeadsetInputMessage::glanceText(), std::move(switchBack));
    }

private:
    Flash m_flash;
};

/// Sources and the default source as already read, for the input list.
class ReadSources final : public platform::AudioSourceDirectory
{
public:
    ReadSources(QList<platform::AudioSourceInfo> sources, QString defaultSource)
        : m_sources(std::move(sources))
        , m_default(std::move(defaultSource))
    {
    }
    std::optional<QList<platform::AudioSourceInfo>> sources() override { return m_sources; }
    std::optional<QString> defaultSource() override
    {
        // An empty name means no default source. It becomes nullopt, so it isn't compared with
        // source names as if it were one.
        return m_default.isEmpty() ? std::nullopt : std::optional(m_default);
    }

private:
    QList<platform::AudioSourceInfo> m_sources;
    QString m_default;
};

/// The inputs present now; none when the server could not be read.
std::optional<QList<stt::AudioInputDevice>> readInputs(platform::SoundServer &server)
{
    const auto info = server.serverInfo();
    // The sources are asked for only after the server info was read, so past the check below info
    // is set and can be dereferenced.
    const auto sources = info ? server.sources() : std::nullopt;
    if (!sources)
        return std::nullopt;
    ReadSources read(*sources, info->defaultSource);
    return stt::AudioInputDevices::all(read);
}

} // namespace

std::optional<audio::DefaultInputDevice> systemDefaultInput(const QList<stt::AudioInputDevice> &among)
{
    for (const stt::AudioInputDevice &device : among) {
        if (device.isSystemDefault)
            return defaultInputDevice(device);
    }
    return std::nullopt;
}

std::unique_ptr<audio::HeadsetInputWatcher> live(std::shared_ptr<platform::SoundServer> server,
                                                 platform::MainQueue &mainQueue, audio::LaneExecutor &reads,
                                                 platform::UserNotificationCenter *notifications, Flash flash,
                                                 std::function<bool()> isDictating)
{
    // The lambdas hold the shared pointer itself, so the server lives as long as the observer or
    // switcher may still call it.
    auto observer = std::make_unique<audio::SoundServerDefaultInputObserver>(server, mainQueue, reads, [server] {
        const auto inputs = readInputs(*server);
        // A failed read is reported as unknown, while a successful read without a default gives a
        // reading of nullopt. Merging the two would make an unreachable server look like a default
        // input that went away.
        return inputs ? audio::DefaultInputReading::of(systemDefaultInput(*inputs))
                      : audio::DefaultInputReading::unknown();
    });
    auto switcher = std::make_unique<audio::SoundServerDefaultInputSwitcher>(
        reads,
        [server] {
            QList<audio::DefaultInputDevice> devices;
            // An unreadable server gives an empty list here, not an error. value_or returns the
            // list by value, so the loop keeps it alive while iterating.
            for (const stt::AudioInputDevice &device : readInputs(*server).value_or(QList<stt::AudioInputDevice>()))
                devices.append(defaultInputDevice(device));
            return devices;
        },
        [server](const QString &uid) { return server->setDefaultSource(uid); });
    std::unique_ptr<audio::HeadsetInputNotifying> notifier;
    // Flash is moved into whichever notifier is built; just one branch runs, so it is moved once.
    if (notifications)
        notifier = std::make_unique<audio::CenterHeadsetInputNotifier>(
            *notifications, std::make_shared<audio::HeadsetInputNotificationRouter>(), std::move(flash));
    else
        notifier = std::make_unique<GlanceNotifier>(std::move(flash));
    return std::make_unique<audio::HeadsetInputWatcher>(std::move(observer), std::move(switcher), std::move(notifier),
                                                        std::move(isDictating));
}

hub::ModuleRuntime::ObserverBinding observerBinding(std::function<audio::HeadsetInputWatcher *()> watcher)
{
    // Both actions ask for the watcher when they run instead of keeping a pointer, so a watcher
    // that is gone by then makes them do nothing.
    return {hub::HubModule::Audio,
            [watcher] {
                if (audio::HeadsetInputWatcher *w = watcher())
                    w->start();
            },
            [watcher] {
                if (audio::HeadsetInputWatcher *w = watcher())
                    w->stop();
            }};
}

} // namespace ferrick::app::HeadsetInputAssembly
